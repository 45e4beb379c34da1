/*
 * Answers the two purely informative options with text and leaves printing to the caller.
 * information_text compares the single argument in capitals and picks usage_text or version_line;
 * an empty result tells main to go on with a normal start.
 */
#include "run/information.h"

#include "text/texts.h"

#ifndef TARNLINK_VERSION
#error "TARNLINK_VERSION comes from the build's project version"
#endif

namespace tl {

std::optional<std::string> information_text(const std::vector<std::string>& args) {
  // With two arguments, as in "--help I", the line is treated as an ordinary command.
  if (args.size() != 1) return std::nullopt;
  const std::string word = upper_az(args[0]);
  if (word == "--HELP") return usage_text();
  // The line end is added here because version_line returns none, whereas usage_text already ends
  // with one; main prints either text unchanged.
  if (word == "--VERSION") return version_line() + "\n";
  return std::nullopt;
}

std::string version_line() {
  // Starting from a std::string makes + join text, which two plain literals cannot do.
  return std::string("tarnlink ") + TARNLINK_VERSION;
}

std::string usage_text() {
  // The statuses listed here are a promise to scripts, so a changed exit status has to be changed
  // in this text too. Spacing is part of the layout, since the text is printed as it stands.
  return "Usage: tarnlink HOST I     convert HOST.QWK into <node id>.REP for your BBS\n"
         "       tarnlink HOST O     convert <node id>.QWK into HOST.REP for the host\n"
         "       tarnlink -HOST      set up the pair HOST (a new one from HOST.QWK)\n"
         "       tarnlink -PATHS     set the QWK, REP and work paths\n"
         "       tarnlink --help | --version\n"
         "\n"
         "HOST is the pair's door id; letters may be typed in either case.\n"
         "\n"
         "Files, in the directory where tarnlink runs:\n"
         "  TARNLINK.DAT   the paths file (made by tarnlink -PATHS)\n"
         "  <id>.CFG       the setup of a pair (made by tarnlink -<id>)\n"
         "  <id>.DUP       duplicate keys of a sending system\n"
         "  TARNLINK.LOG   what the last run's archivers reported, and its summary line\n"
         "  TARNLINK.BUF   the work file, in the work path\n"
         "Packets: <id>.QWK in the QWK path, <id>.REP in the REP path.\n"
         "\n"
         "Exit status:\n"
         "  0    finished (also with no messages to convert)\n"
         "  1    failure\n"
         "  2    wrong command line\n"
         "  3    nothing to convert: the incoming packet is not there\n"
         "  65   the packet is damaged: the messages before the damage were converted\n"
         "  75   another run holds the lock; try again later\n"
         "  128+N  ended by signal N\n"
         "\n"
         "More in the manual page: man tarnlink\n";
}

}  // namespace tl
