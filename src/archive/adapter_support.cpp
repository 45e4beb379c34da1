/*
 * Turns failures into one wording and reports them. System errors and file errors both end in
 * reason(), the latter by way of a representative errno, so a full disk reads the same from
 * either. A child that cannot start goes through fail_with, which fills the log and the report,
 * then hands back the status for the caller to return.
 */
#include "archive/adapter_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_io.h"

namespace tl {

std::vector<std::string> operands(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 1; i < words.size(); ++i) {
    // Switches are dropped only until the first operand: {"prog", "-a", "X", "-b"} gives {"X",
    // "-b"}. An empty word counts as an operand.
    if (out.empty() && words[i][0] == '-') continue;
    out.push_back(words[i]);
  }
  return out;
}

std::string reason(int errno_value) {
  if (errno_value == ENOSPC || errno_value == EDQUOT || errno_value == EFBIG) return "disk full";
  if (errno_value == EMFILE || errno_value == ENFILE) return "too many open files";
  return std::strerror(errno_value);
}

std::string file_reason(FileError e) {
  switch (e) {
    case kErrDiskFull:
      return reason(ENOSPC);
    case kErrTooManyFiles:
      return reason(EMFILE);
    case kErrPermission:
      return reason(EACCES);
    case kErrFileNotFound:
      return reason(ENOENT);
    case kErrPathNotFound:
      return reason(ENOTDIR);
    case kErrAccess:
      return reason(EISDIR);
    case kErrOutOfMemory:
      return reason(ENOMEM);
    case kErrBadFileName:
      return reason(ENAMETOOLONG);
    case kErrFileExists:
      return reason(EEXIST);
    default:
      return reason(EIO);
  }
}

std::string file_error_text(FileError e) {
  if (e == kErrTooManyFiles) return ": " + reason(EMFILE);
  return " (error " + std::to_string(e) + ")";
}

bool program_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // An empty PATH entry means the current directory, so "/bin::/opt" tries /bin, then ".", then
    // /opt; an unset PATH tries only ".".
    if (::access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::string last_name(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  // "C:\DIR\A.ZIP" gives "A.ZIP"; a path ending in a separator gives an empty name.
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

int run_child_program(const AdapterSetup& setup, const std::vector<std::string>& argv,
                      ChildSetup child, const OutputSink& sink) {
  // child is a copy: its directory and output are replaced here, while its capture, archive
  // descriptor and bounds stay as the caller set them.
  child.dir = setup.base_dir;
  child.output_fd = setup.log_fd;
  int start_errno = 0;
  const int status = run_child(argv, child, sink, start_errno);
  if (status == kChildNotStarted) {
    return fail_with(setup, status,
                     "Bad command or file name: " + argv[0] + " (" +
                         std::string(std::strerror(start_errno)) + ")");
  }
  return status;
}

bool log_line(int log_fd, std::string_view text) {
  if (log_fd < 0) return false;
  std::string line(text);
  line += "\r\n";
  return write_all(log_fd, line) == kNoError;
}

int fail_with(const AdapterSetup& setup, int status, const std::string& line) {
  // The report is a reference, so it can be written through the const setup; the reason is kept
  // even when logging fails.
  setup.report.reason_logged = log_line(setup.log_fd, line);
  setup.report.reason = line;
  return status;
}

}  // namespace tl
