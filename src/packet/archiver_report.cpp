#include "packet/archiver_report.h"

#include <memory>

#include "core/error_trap.h"
#include "platform/text_file.h"

namespace tl {

namespace {

constexpr const char* kLogFile = "TARNLINK.LOG";

// The adapter's last own line ("pkunzip: ..."), else the interpreter's line for a
// program it could not run, else the log's last line; empty when the log is. The
// result is why the log could not be opened, if it could not.
FileError logged_reason(Context& ctx, const std::string& program, std::string& reason) {
  std::unique_ptr<InputFile> file;
  if (FileError e = ctx.platform.files.open_input(kLogFile, file)) return e;
  TextReader reader(*file);
  std::string own, cannot_run, last, line;
  while (reader.read_line(line) == kNoError) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    last = line;
    if (line.starts_with(program + ": ")) own = line;
    if (line.starts_with("Bad command or file name")) cannot_run = line;
  }
  reason = !own.empty() ? own : (cannot_run.empty() ? last : cannot_run);
  return kNoError;
}

FileError log_writable(Context& ctx) {
  std::unique_ptr<OutputFile> log;
  if (FileError e = ctx.platform.files.append_output(kLogFile, log)) return e;
  return log->close();
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string archiver_failure_line(Context& ctx, const std::string& what,
                                  const std::string& program) {
  // With no descriptor left the log cannot even be looked at, though it may well
  // hold the adapter's reason.
  const auto unread = [&](FileError e) {
    return what + ": the reason in TARNLINK.LOG can not be read (" + std::to_string(e) + " " +
           error_text_for(e) + ")";
  };
  const FileError writable = log_writable(ctx);
  if (writable == kErrTooManyFiles) return unread(writable);
  if (writable != kNoError) {
    return what + ", and no TARNLINK.LOG can be written in " +
           directory_of(ctx.platform.files.shown_path(kLogFile));
  }
  std::string reason;
  if (FileError e = logged_reason(ctx, program, reason)) return unread(e);
  if (reason.empty()) {
    // The adapter always says why; a log without it could not take the line.
    return what + ": no reason reached TARNLINK.LOG in " +
           directory_of(ctx.platform.files.shown_path(kLogFile)) + " (is its disk full?)";
  }
  return what + ": " + reason + "; see TARNLINK.LOG";
}

}  // namespace tl
