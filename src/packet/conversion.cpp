#include "packet/conversion.h"

#include <algorithm>

#include "core/archiver_report.h"
#include "core/error_trap.h"
#include "core/exit_screen.h"
#include "core/formatters.h"
#include "core/run_summary.h"
#include "core/syntax_screen.h"
#include "core/viewer.h"
#include "dupes/dupe_file.h"
#include "packet/headers_run.h"
#include "packet/message_file.h"
#include "packet/message_id_run.h"
#include "packet/message_loop.h"
#include "packet/status_message.h"
#include "packet/work_file.h"
#include "platform/program_end.h"
#include "screen/window.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {
namespace {

constexpr const char* kMessageFile = "MESSAGES.DAT";

std::string reply_message_name(const Context& ctx) {
  return ctx.run.target_id + ".MSG";
}
std::string packet_path(const Context& ctx) {
  return ctx.paths.qwk_path + ctx.run.source_id + ".QWK";
}
std::string rep_packet_path(const Context& ctx) {
  return ctx.paths.rep_path + ctx.run.target_id + ".REP";
}
// Before the loop it names the reply message file alone; the headers file follows
// it once the run has written one.
std::string pack_command(const Context& ctx) {
  return "pkzip -ex " + command_word(rep_packet_path(ctx)) + " " +
         with_reply_headers(ctx, reply_message_name(ctx)) + " >>TARNLINK.LOG";
}

// Deletes a file that may not be there; the trap keeps a missing file quiet.
void remove_file(Context& ctx, const std::string& path) {
  check(ctx, ctx.platform.files.remove(path));
}

// Says in one line which files were renamed aside, from first on.
void show_set_aside(Context& ctx, size_t first, const std::string& what) {
  const std::vector<std::string>& kept = ctx.run.set_aside;
  if (first >= kept.size()) return;
  std::string line = "Kept " + what + " as";
  for (size_t i = first; i < kept.size(); ++i) line += " " + kept[i];
  ctx.console().write_line(line);
}

void set_aside_file(Context& ctx, const std::string& path) {
  clear_error(ctx);
  const size_t before = ctx.run.set_aside.size();
  if (check(ctx, ctx.platform.files.set_aside(path, ctx.run.set_aside), path) != kNoError) {
    fatal_stop(ctx);
  }
  show_set_aside(ctx, before, "the " + path + " of an earlier run");
}

// Ends the run in failure, after one line that says why.
[[noreturn]] void stop_run(Context& ctx, const std::string& why) {
  Console& c = ctx.console();
  c.set_colour(kLightRed, kBlack);
  c.write_line(why);
  c.set_colour(kLightGrey, kBlack);
  ctx.run.failure = why;
  end_in_failure(ctx);
}

[[noreturn]] void stop_unzip_failed(Context& ctx, const CommandReport& report) {
  stop_run(ctx, archiver_failure_line(
                    "Can not unzip " + ctx.platform.files.shown_path(packet_path(ctx)), report));
}

// The messages read may have come from a message file still being unpacked: a failed
// unpacking ends the run as if the unzip had failed at once, whatever the messages
// looked like, before anything is saved or packed. The reply message file made from
// them is dropped unplaced, and the packing begun on it with it; the headers file
// unpacked beside it goes too.
void check_unzipped(Context& ctx, RunFiles& files) {
  CommandReport report;
  if (ctx.platform.commands.finish_behind(report) == 0) return;
  files.reply_file.reset();
  files.headers_reader.reset();  // reads through the file
  files.headers_file.reset();
  remove_file(ctx, kHeadersFile);
  // Nothing read from it counts: the run sums up as one whose unzip failed.
  RunState& run = ctx.run;
  run.headers_read = run.messages_written = run.duplicates_found = run.unmapped = 0;
  run.headers_written = run.damaged_message = run.damaged_offset = 0;
  stop_unzip_failed(ctx, report);
}

void prepare(Context& ctx, RunFiles& files) {
  Console& c = ctx.console();
  RunState& run = ctx.run;
  c.locate(20, 27);
  c.set_colour(kBrown, kBlack);
  c.write_line(run.source_id + ".QWK into " + run.target_id + ".REP");
  c.locate(22, 1);
  c.set_colour(kDarkGrey, kBlack);
  c.write_line("Unziping QWK packet........   ");

  // A run that finds no packet changes nothing, so the packet test comes first.
  clear_error(ctx);
  const std::string packet = packet_path(ctx);
  const FileError found = check(ctx, open_error(ctx.platform.files, packet), packet);
  // Only a packet missing from a QWK directory that exists is "nothing to convert";
  // a missing directory or a packet that cannot be read is a fault to mend.
  if (found == kErrFileNotFound) {
    run.summary = RunSummary::no_packet;
    show_syntax(ctx, kStatusNoPacket);
  }
  if (found != kNoError) show_syntax(ctx, kStatusFailed);
  run.summary = RunSummary::due;
  open_work_file(ctx, files);

  // What killed runs left behind is no one's any more. A path that no file can be
  // named by ends the run before it does any work; one that leads nowhere is
  // reported where the run uses it.
  for (const std::string& dir : {std::string(), ctx.paths.rep_path, ctx.paths.work_path}) {
    if (ctx.platform.files.remove_stale_temporaries(dir) == kErrBadFileName) {
      check(ctx, kErrBadFileName);
      fatal_stop(ctx);
    }
  }

  remove_file(ctx, kLogFileName);
  remove_file(ctx, kMessageFile);
  remove_file(ctx, kHeadersFile);
  remove_file(ctx, "CONTROL.DAT");
  // An old REP packet stays until the new one takes its place; a reply message file
  // kept by a failed packing holds mail no one else has.
  set_aside_file(ctx, reply_message_name(ctx));
  set_aside_file(ctx, reply_headers_name(ctx));

  // The message file may still be unpacked while the run reads it; the unzip's
  // verdict on it is taken after the message loop.
  CommandReport unzip_report;
  const std::string packet_word = ctx.paths.qwk_path + run.source_id + ".qwk";
  std::unique_ptr<InputFile> growing;
  const int unzipped = ctx.platform.commands.run_behind(
      "pkunzip -o " + command_word(packet_word) + "  messages.dat >>tarnlink.log", unzip_report,
      growing);
  run.process_start = ctx.platform.clock.clock_of_day();
  if (unzipped != 0 || unzip_report.made.empty()) stop_unzip_failed(ctx, unzip_report);
  if (growing) take_message_file(files, std::move(growing));
  const bool headers_unpacked = unpack_headers(ctx, packet_word, unzip_report);

  if (run.dupe_checking != kDupesOff) {
    c.write_line("Loading " + run.source_id + " DUPE File");
    load_dupe_file(ctx);
    load_message_ids(ctx, files);
  }

  clear_error(ctx);
  if (!files.message_file && open_message_file(ctx, files, kMessageFile) != kNoError) {
    fatal_stop(ctx);
  }
  if (headers_unpacked) open_headers(ctx, files);

  clear_error(ctx);
  if (check(ctx,
            ctx.platform.files.place_output(reply_message_name(ctx), files.reply_placement,
                                            files.reply_file),
            reply_message_name(ctx)) != kNoError) {
    fatal_stop(ctx);
  }
  // The packing may begin on the reply message file as it is written.
  files.reply_file =
      ctx.platform.commands.run_ahead(pack_command(ctx), kMessageFile, std::move(files.reply_file));

  // The packet's own first block is shown, never converted.
  read_message_block(ctx, files);
  c.locate(22, 1);
  const Block& packet_header = files.message_block;
  c.write_line({packet_header.data(), packet_header.size()});

  clear_error(ctx);
  if (check(ctx, files.reply_file->write(fill_cut(run.target_id, kBlockSize)),
            reply_message_name(ctx)) != kNoError) {
    fatal_stop(ctx);
  }
}

void pack_reply(Context& ctx, RunFiles& run_files) {
  Console& c = ctx.console();
  RunState& run = ctx.run;
  // The packing box takes the place of the message window.
  draw_window(c, {.frame = kBlack, .text = kBlack, .back = kBlack}, kViewerBox);
  prompt_box(ctx.console());
  c.write_line("ZIPing " + number_display_form(run.messages_written) + " messages.");
  if (run.duplicates_found != 0) {
    c.locate(9, 7);
    c.write(number_display_form(run.duplicates_found) + " Dupes");
  }
  c.locate(10, 7);
  c.write_line("Process Time " + run.process_time_text);

  // The ids are on their way to the disk before the packing needs the memory.
  write_message_ids(ctx, run_files);
  CommandReport report;
  const int zipped = ctx.platform.commands.run(pack_command(ctx), report);
  const size_t before = run.set_aside.size();
  run.set_aside.insert(run.set_aside.end(), report.set_aside.begin(), report.set_aside.end());
  // A packet the zipper says it made counts even when it is gone already: another
  // run sharing the REP path may have set it aside for its own.
  if (zipped != 0 || report.made.empty()) {
    // The reply message file stays, so no message is lost.
    c.locate(12, 5);
    Files& files = ctx.platform.files;
    stop_run(ctx,
             archiver_failure_line("Can not zip " + files.shown_path(rep_packet_path(ctx)) + ": " +
                                       kept_with_reply_headers(ctx, reply_message_name(ctx)),
                                   report));
  }
  run.rep_made = report.made;
  c.locate(11, 7);
  show_set_aside(ctx, before, "the old " + run.target_id + ".REP");
  remove_file(ctx, reply_message_name(ctx));
  remove_reply_headers(ctx);

  if (run.dupe_checking != kDupesOff) {
    c.locate(9, 7);
    c.write_line("Saving " + run.source_id + " Dupe File");
    save_dupe_file(ctx);
    place_message_ids(ctx, run_files);
  }
}

}  // namespace

void run_conversion(Context& ctx) {
  RunFiles files;
  prepare(ctx, files);
  convert_messages(ctx, files);
  check_unzipped(ctx, files);

  format_elapsed(ctx);
  files.message_file.reset();
  if (ctx.run.direction == Direction::input && ctx.setup.status_save == kStatusMessageOn &&
      ctx.run.messages_written != 0) {
    post_status_message(ctx, files);
  }
  // Without a message the reply message file is dropped unplaced. One that did not
  // reach the disk whole is dropped too, and never packed.
  if (ctx.run.messages_written != 0) {
    clear_error(ctx);
    if (check(ctx, files.reply_file->close(), reply_message_name(ctx)) != kNoError) {
      fatal_stop(ctx);
    }
  }
  files.reply_file.reset();
  finish_headers(ctx, files);

  remove_file(ctx, kMessageFile);
  remove_file(ctx, kHeadersFile);
  if (ctx.run.messages_written != 0) pack_reply(ctx, files);
  // Only now: the lock on it keeps other runs sharing the work path out until the
  // packet is made.
  remove_work_file(ctx, files);
  if (ctx.run.damaged_message != 0) ctx.end_status = kStatusDamaged;
  exit_screen(ctx);
}

}  // namespace tl
