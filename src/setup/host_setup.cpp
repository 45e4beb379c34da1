#include "setup/host_setup.h"

#include <memory>
#include <string>

#include "core/archiver_report.h"
#include "core/error_trap.h"
#include "core/message.h"
#include "core/syntax_screen.h"
#include "platform/program_end.h"
#include "platform/text_file.h"
#include "setup/setup_file.h"
#include "setup/setup_screen.h"
#include "text/texts.h"

namespace tl {

namespace {

constexpr const char* kControlFile = "CONTROL.DAT";

// The next line of the control file; a line the file no longer holds is reported
// by the trap and reads as empty text.
std::string next_control_line(Context& ctx, TextReader& reader) {
  std::string line;
  if (check(ctx, reader.read_line(line), kControlFile) != kNoError) line.clear();
  return line;
}

std::string last_characters(const std::string& text, size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

// The sysop name of line 4: the name before any comma and title, in capitals,
// blank-filled to the width of a header name field.
std::string host_sysop_from(const std::string& line, const std::string& bbs_name) {
  std::string sysop = upper_az(line.substr(0, line.find(',')));
  if (sysop.compare(0, 5, "SYSOP") == 0) sysop = "SYSOP @ " + bbs_name.substr(0, 17);
  return upper_az(fill_cut(sysop, kNameWidth));
}

}  // namespace

void build_host_setup(Context& ctx, const std::string& door_id) {
  ctx.door_id = door_id;
  clear_error(ctx);
  // The id names the packet and goes into a command line: it must stay one name.
  const std::string packet_path = ctx.paths.qwk_path + door_id + ".QWK";
  const FileError found = is_safe_file_id(door_id)
                              ? check(ctx, open_error(ctx.platform.files, packet_path), packet_path)
                              : check(ctx, kErrBadFileName);
  if (found != kNoError) show_syntax(ctx, kStatusFailed);

  // A CONTROL.DAT left by another pair's setup must not pass for this host's.
  const FileError removed = ctx.platform.files.remove(kControlFile);
  if (removed != kErrFileNotFound && check(ctx, removed, kControlFile) != kNoError) {
    fatal_stop(ctx);
  }
  clear_error(ctx);
  CommandReport report;
  const int unzipped = ctx.platform.commands.run(
      "pkunzip -o " + command_word(ctx.paths.qwk_path + door_id + ".qwk") +
          " CONTROL.DAT >>TARNLINK.LOG",
      report);
  // Why the control file is missing, said as a conversion run says it.
  const std::string why =
      unzipped != 0 || report.made.empty()
          ? archiver_failure_line("Can not unzip " + ctx.platform.files.shown_path(packet_path),
                                  report)
          : "";
  read_control_file(ctx, why);
  edit_setup(ctx, true);
}

void read_control_file(Context& ctx, const std::string& why_missing) {
  std::unique_ptr<InputFile> file;
  const FileError opened =
      check(ctx, ctx.platform.files.open_input(kControlFile, file), kControlFile);
  if (opened != kNoError) {
    ctx.console().write(error_text_for(opened));
    ctx.console().write_line("  Can not read CONTROL.DAT check LOG file");
    show_syntax(ctx, kStatusFailed, why_missing);
  }
  TextReader reader(*file);
  ConversionSetup& setup = ctx.setup;

  const std::string bbs_name = next_control_line(ctx, reader);
  next_control_line(ctx, reader);  // city and state
  const std::string bbs_phone = last_characters(next_control_line(ctx, reader), 12);
  setup.host_sysop = host_sysop_from(next_control_line(ctx, reader), bbs_name);
  next_control_line(ctx, reader);  // registration number and BBS id
  next_control_line(ctx, reader);  // packet date and time
  ctx.user_name = next_control_line(ctx, reader);
  setup.node_sysop = ctx.user_name;
  setup.host_tag = (bbs_name + " " + bbs_phone).substr(0, 70);
  setup.max_size = 999;
  size_conference_map(setup, 1);
  setup.conference_map[0].node_conference = kEmptyConference;
}

}  // namespace tl
