// The whole program on any command line and any keys: the input up to its first
// NUL byte is the command line, the rest is typed. A pair HOST with a setup and a
// packet, and a paths file, are there to be found.
//
// Whatever is typed, the program ends with status 0, 1, 2 or 3 (a conversion that
// finds no packet); the only commands it hands to the interpreter are the two
// archiver commands on names that stay in their directory; and the paths file and
// a setup it saves read back whole.

#include <string>

#include "archive/command_interpreter.h"
#include "fuzz_support.h"
#include "setup/paths_file.h"
#include "setup/setup_file.h"
#include "support/run_files.h"

using namespace tl;

namespace {

// HOST/NODE with conference 1 mapped to 2, conference 3 dropped, duplicates killed.
ConversionSetup setup() {
  ConversionSetup s = test::plain_pair_setup();
  s.conference_map = {{1, "2"}, {3, kEmptyConference}};
  s.dupe_checking = kDupesKillAll;
  return s;
}

const char kControlFile[] =
    "Host BBS\r\nCity, ST\r\n555-123-4567\r\nJohn Doe, Sysop\r\n0,HOST\r\n12-23-2026,10:00:00\r\n"
    "THE USER\r\n";

// The archive word of a command: a path whose last name is <safe id>.qwk or .REP.
bool safe_archive_word(const std::string& word, const char* extension) {
  const size_t cut = word.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? word : word.substr(cut + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == extension && is_safe_file_id(name.substr(0, dot));
}

int stand_in(test::TestPlatform& tp, const std::string& text, CommandReport& report) {
  const CommandLine line = split_command(text);
  const auto& w = line.words;
  const bool unzip =
      w.size() == 4 && w[0] == "pkunzip" && w[1] == "-o" && safe_archive_word(w[2], ".QWK");
  const bool zip = w.size() == 4 && w[0] == "pkzip" && w[1] == "-ex" &&
                   safe_archive_word(w[2], ".REP") &&
                   is_safe_file_id(w[3].substr(0, w[3].find('.')));
  if (!unzip && !zip) fuzz::fail("a command other than the two archiver commands");
  if (unzip) {
    tp.write_file("MESSAGES.DAT", std::string(128, ' ') + std::string(128, ' '));
    tp.write_file("CONTROL.DAT", kControlFile);
    report.made = (tp.dir / "MESSAGES.DAT").string();
  }
  return 0;
}

// Keys as the real back ends deliver them from a stream of bytes: a line end (LF,
// CR or CR LF) is Enter, NUL and the byte after it are one extended key.
void type_as_a_stream(test::ScriptedKeys& keys, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      keys.press("\r");
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\0' && i + 1 < bytes.size()) {
      keys.press(std::string{'\0', bytes[++i]});
    } else {
      keys.press(std::string(1, c));
    }
  }
}

bool paths_file_reads_whole(test::TestPlatform& tp) {
  Context ctx{tp.platform()};
  fuzz::MemoryInput file(tp.read_file("TARNLINK.DAT"));
  read_paths_file(ctx, file);
  return ctx.error.error_code == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TestPlatform& tp = fuzz::fresh_platform();
  const std::string input = fuzz::as_text(data, size);
  const size_t nul = input.find('\0');
  const std::string command_line = input.substr(0, nul);
  if (nul != std::string::npos) type_as_a_stream(tp.keys, input.substr(nul + 1));
  for (const char* d : {"qwk", "rep", "work"}) std::filesystem::create_directory(tp.dir / d);
  tp.write_file("TARNLINK.DAT",
                test::paths_file_bytes(test::run_paths("Node Tag", "NODE"), "THE USER"));
  tp.write_file("HOST.CFG", test::setup_file_bytes(setup(), "THE USER"));
  tp.write_file("qwk/HOST.QWK", "a packet");
  tp.write_file("qwk/NEW.QWK", "a packet");
  tp.commands.handler = [&](const std::string& text, CommandReport& report) {
    return stand_in(tp, text, report);
  };

  int status = -1;
  if (fuzz::ends_program([&] { status = tp.run(command_line); }))
    fuzz::fail("the program ended outside run_program");
  if (status < 0 || status > 3) fuzz::fail("an exit status other than 0, 1, 2 or 3");
  // For looking into one input: the screen and the files the run left.
  if (std::getenv("TARNLINK_FUZZ_SHOW")) {
    std::fprintf(stderr, "status %d\n%s\n", status, tp.screen_text().c_str());
    for (const char* name : {"TARNLINK.DAT", "HOST.CFG", "NEW.CFG"}) {
      std::fprintf(stderr, "== %s\n%s\n", name, tp.read_file(name).c_str());
    }
  }

  const bool ended = fuzz::ends_program([&] {
    if (!paths_file_reads_whole(tp)) fuzz::fail("the paths file no longer reads whole");
    for (const char* id : {"HOST", "NEW"}) {
      if (!tp.exists(std::string(id) + ".CFG")) continue;
      Context ctx{tp.platform()};
      if (load_setup(ctx, id) != kNoError) fuzz::fail("a saved setup does not load");
    }
  });
  if (ended) fuzz::fail("reading the saved files back ends the program");
  return 0;
}
