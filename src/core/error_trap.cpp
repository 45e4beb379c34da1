/*
 * Turns a failure's number into a record, a screen report and, where it must, the end of the run.
 * check() passes a non-zero result through trap_error() to describe_error(), which fills
 * ctx.error, shows it and returns unless the disk is full. fatal_stop() reports what ctx.error
 * already holds, so the failure has to be trapped before it is called. Both ways of ending leave a
 * reason in ctx.run.failure for the summary line.
 */
#include "core/error_trap.h"

#include <algorithm>
#include <array>

#include "core/exit_screen.h"
#include "platform/program_end.h"
#include "screen/wait.h"
#include "text/numbers.h"

namespace tl {

namespace {

struct ErrorEntry {
  int number;
  const char* text;
};

// The size must match the rows: a spare slot would hold number 0 and a null text, which
// error_text_for(0) would then turn into a string. The lookup scans from the start and needs no
// sorting.
constexpr std::array<ErrorEntry, 25> kErrorTable = {{
    {6, "Overflow"},
    {7, "Out of memory! Get more man"},
    {9, "Subscript out of range"},
    {14, "Out of string space"},
    {23, "Line buffer overflow"},
    {24, "Device Timeout"},
    {25, "Device Falt"},
    {27, "Paper"},
    {50, "FIELD Overflow"},
    {52, "Report this bug! [File not Open]"},
    {53, "File Not Found"},
    {57, "Device I/O Error"},
    {58, "File Exists"},
    {61, "Disk Full"},
    {62, "Read Past (EOF)"},
    {64, "BAD! Filename"},
    {66, "Direct statement"},
    {67, "Too many files"},
    {68, "Device Off"},
    {69, "Comm"},
    {70, "Permission Denied"},
    {71, "Drive not ready"},
    {72, "Read Error"},
    {75, "Access error"},
    {76, "Path/File Error"},
}};

// Why a fatal stop ended the run, for its summary line.
std::string failure_reason(const Context& ctx) {
  std::string reason = std::to_string(ctx.error.error_code) + " " + ctx.error.error_text;
  if (!ctx.error.error_path.empty()) reason += ": " + ctx.error.error_path;
  return reason;
}

// A full disk ends the run here: what was written so far stays as it is; the run's
// files close as the end of the program passes their owners.
[[noreturn]] void drop_out(Context& ctx) {
  // A reason set earlier is kept. This comes before end_program() because the summary takes its
  // reason from here, for example "61 Disk Full", with ": " and the path when one is recorded.
  if (ctx.run.failure.empty()) ctx.run.failure = failure_reason(ctx);
  Console& console = ctx.console();
  console.write_line("Closing open files and droping to DOS");
  console.refresh(true);
  ctx.platform.tone.tone(600, 90);
  end_program(kStatusFailed);
}

}  // namespace

std::string error_text_for(int number) {
  const auto entry = std::find_if(kErrorTable.begin(), kErrorTable.end(),
                                  [number](const ErrorEntry& e) { return e.number == number; });
  return entry == kErrorTable.end() ? "Report this error code!" : entry->text;
}

void trap_error(Context& ctx, int number) {
  describe_error(ctx, number);
}

void describe_error(Context& ctx, int number) {
  ErrorState& error = ctx.error;
  error.error_code = number;
  error.error_text = error_text_for(number);
  // A missing file is not shown: the program deletes files that may not exist and
  // looks for packets and setups by opening them.
  if (error.error_code != kErrFileNotFound) {
    Console& console = ctx.console();
    console.write(number_display_form(error.error_code));
    console.write(error.error_text);
    console.line_end();
    show_error_file(ctx);
    wait_seconds(ctx.platform, 1);
  }
  // Tested after the report, so the number, text and file are on the screen before drop_out() ends
  // the program.
  if (error.error_code == kErrDiskFull) drop_out(ctx);
}

void clear_error(Context& ctx) {
  ctx.error.error_code = 0;
}

bool error_recorded(const Context& ctx) {
  return ctx.error.error_code != 0;
}

int check(Context& ctx, int file_error) {
  if (file_error != kNoError) {
    // No file is known here, so a path left by an earlier failure is dropped; otherwise the report
    // would name the wrong file.
    ctx.error.error_path.clear();
    trap_error(ctx, file_error);
  }
  return file_error;
}

int check(Context& ctx, int file_error, const std::string& path) {
  if (file_error != kNoError) {
    ctx.error.error_path = ctx.platform.files.shown_path(path);
    trap_error(ctx, file_error);
  }
  return file_error;
}

void show_error_file(Context& ctx) {
  if (ctx.error.error_path.empty()) return;
  ctx.console().write_line("  file: " + ctx.error.error_path);
}

void fatal_stop(Context& ctx) {
  sound_alarm(ctx.platform);
  Console& console = ctx.console();
  console.write("ERROR code#" + number_display_form(ctx.error.error_code) + " " +
                ctx.error.error_text + "    Can not recover!");
  console.line_end();
  show_error_file(ctx);
  wait_seconds(ctx.platform, 6);
  // Has to precede end_in_failure(), which does not return and whose exit screen writes the
  // summary with this reason.
  if (ctx.run.failure.empty()) ctx.run.failure = failure_reason(ctx);
  end_in_failure(ctx);
}

}  // namespace tl
