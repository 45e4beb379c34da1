/*
 * Builds the one-line account of a run from the counters in ctx.run and appends it to the log at
 * most once. write_run_summary() serves ends that still have a screen, log_owed_summary() those
 * that have none. Both move run.summary from due to logged, after which a further call of either
 * does nothing.
 */
#include "core/run_summary.h"

#include <cstdio>
#include <memory>

#include "platform/program_end.h"
#include "platform/text_file.h"

namespace tl {

namespace {

std::string started_text(const CalendarTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// The first case that holds wins: a packet that was made is named even if a failure is recorded
// too, and a recorded reason goes before the bare status. A damaged run is not called failed for
// its status; summary_line() adds where the damage lies.
std::string rep_text(const Context& ctx) {
  const RunState& run = ctx.run;
  if (run.summary == RunSummary::no_packet) return "none (no packet)";
  if (!run.rep_made.empty()) return run.rep_made;
  if (!run.failure.empty()) return "none (failed: " + run.failure + ")";
  if (ctx.end_status != 0 && ctx.end_status != kStatusDamaged) {
    return "none (failed: status " + std::to_string(ctx.end_status) + ")";
  }
  return "none (no message written)";
}

}  // namespace

void append_to_log(Context& ctx, const std::string& line) {
  std::unique_ptr<OutputFile> log;
  // The result is compared here and not handed to check(), which would overwrite the recorded
  // error and, on a full disk, end the program from within the log.
  if (ctx.platform.files.append_output(kLogFileName, log) != kNoError) return;
  if (write_text_line(*log, line) == kNoError) log->close();
}

std::string summary_line(const Context& ctx) {
  const RunState& run = ctx.run;
  std::string line =
      "TARNLINK summary: " + ctx.door_id + " " + std::string(direction_letter(run.direction)) +
      " " + started_text(run.started) + " read " + std::to_string(run.headers_read) + " written " +
      std::to_string(run.messages_written) + " dupes " + std::to_string(run.duplicates_found) +
      " unmapped " + std::to_string(run.unmapped) + " headers " +
      std::to_string(run.headers_written) + " rep " + rep_text(ctx);
  for (const std::string& kept : run.set_aside) line += " kept " + kept;
  if (run.damaged_message != 0) {
    line += " damaged at message " + std::to_string(run.damaged_message) + " byte " +
            std::to_string(run.damaged_offset);
  }
  return line;
}

void write_run_summary(Context& ctx) {
  RunState& run = ctx.run;
  // A run refused for a lock did nothing to sum up.
  if (run.summary == RunSummary::none || run.summary == RunSummary::logged ||
      ctx.end_status == kStatusBusy) {
    return;
  }
  const std::string line = summary_line(ctx);
  ctx.console().write(line);
  // A no_packet summary is shown but not logged.
  if (run.summary != RunSummary::due) return;
  append_to_log(ctx, line);
  run.summary = RunSummary::logged;
}

void log_owed_summary(Context& ctx, int status) {
  RunState& run = ctx.run;
  if (run.summary != RunSummary::due || status == kStatusBusy) return;
  // With no reason recorded, the signal is worked out from the status: kStatusSignalBase + 15
  // gives "ended by signal 15".
  if (run.failure.empty() && status > kStatusSignalBase) {
    run.failure = "ended by signal " + std::to_string(status - kStatusSignalBase);
  }
  // Set before summary_line(), since rep_text() reads it.
  ctx.end_status = status;
  append_to_log(ctx, summary_line(ctx));
  run.summary = RunSummary::logged;
}

}  // namespace tl
