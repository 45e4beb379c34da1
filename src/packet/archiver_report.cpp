#include "packet/archiver_report.h"

#include <memory>

#include "run/text_file.h"

namespace tl {

namespace {

constexpr const char* kLogFile = "TARNLINK.LOG";

// The adapter's last own line ("pkunzip: ..."), else the interpreter's line for a
// program it could not run, else the log's last line; empty when the log is.
std::string logged_reason(Context& ctx, const std::string& program) {
  std::unique_ptr<InputFile> file;
  if (ctx.platform.files.open_input(kLogFile, file) != kNoError) return "";
  TextReader reader(*file);
  std::string own, cannot_run, last, line;
  while (reader.read_line(line) == kNoError) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    last = line;
    if (line.starts_with(program + ": ")) own = line;
    if (line.starts_with("Bad command or file name")) cannot_run = line;
  }
  if (!own.empty()) return own;
  return cannot_run.empty() ? last : cannot_run;
}

bool log_can_be_written(Context& ctx) {
  std::unique_ptr<OutputFile> log;
  return ctx.platform.files.append_output(kLogFile, log) == kNoError && log->close() == kNoError;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string archiver_failure_line(Context& ctx, const std::string& what,
                                  const std::string& program) {
  if (!log_can_be_written(ctx)) {
    return what + ", and no TARNLINK.LOG can be written in " +
           directory_of(ctx.platform.files.shown_path(kLogFile));
  }
  const std::string reason = logged_reason(ctx, program);
  return what + ": " + (reason.empty() ? "" : reason + "; ") + "see TARNLINK.LOG";
}

}  // namespace tl
