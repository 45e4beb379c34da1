#include "archive/adapter_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"

namespace tl {

TempFile::~TempFile() {
  remove();
}

void TempFile::remove() {
  if (!kept && !path.empty()) ::unlink(path.c_str());
  path.clear();
}

int create_temp_beside(const std::string& target, TempFile& temp) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    temp.path = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd =
        ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) temp.path.clear();
      return fd;
    }
  }
}

std::vector<std::string> operands(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 1; i < words.size(); ++i) {
    if (out.empty() && words[i][0] == '-') continue;
    out.push_back(words[i]);
  }
  return out;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string reason(int errno_value) {
  if (errno_value == ENOSPC || errno_value == EDQUOT) return "disk full";
  if (errno_value == EMFILE || errno_value == ENFILE) return "too many open files";
  return std::strerror(errno_value);
}

std::string file_error_text(FileError e) {
  if (e == kErrTooManyFiles) return ": " + reason(EMFILE);
  return " (error " + std::to_string(e) + ")";
}

std::string last_name(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

int run_archiver(const AdapterSetup& setup, const std::vector<std::string>& argv, ChildSetup child,
                 const OutputSink& sink) {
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
  return write_all(log_fd, line);
}

int fail_with(const AdapterSetup& setup, int status, const std::string& line) {
  setup.report.reason_logged = log_line(setup.log_fd, line);
  setup.report.reason = line;
  return status;
}

int failed_in_program(const AdapterSetup& setup, const std::string& program, int status) {
  setup.report.reason = program + " ended with status " + std::to_string(status);
  setup.report.reason_logged = setup.log_fd >= 0;
  return status;
}

}  // namespace tl
