/*
 * Helpers for running external archive programs: they own descriptors and temporary files, build
 * argument words, start the child and turn its failures into log text. Member names pass through
 * two steps: pick_member chooses an index in the archive's listing, and unzip_pattern takes such
 * an index and builds the argument that makes unzip find that entry. Writing shares one loop,
 * write_all, which leaves its cause in errno for reason to word.
 */
#include "platform/zip_adapters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/adapter_support.h"
#include "platform/dos_path.h"

namespace tl {

void UniqueFd::reset() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The caller must close the descriptor from here on, since a later reset finds -1 and does
// nothing.
int UniqueFd::release() {
  const int f = fd;
  fd = -1;
  return f;
}

TempFile::~TempFile() {
  remove();
}

// Clearing the path makes a second call, such as the destructor's, harmless.
void TempFile::remove() {
  if (!kept && !path.empty()) ::unlink(path.c_str());
  path.clear();
}

// O_EXCL refuses a name already taken, and the loop then tries the next number; any other failure
// returns -1 with errno set.
int create_temp_beside(const std::string& target, TempFile& temp) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    temp.path = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd =
        ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      // With no file created, the destructor must have no path to unlink.
      if (fd < 0) temp.path.clear();
      return fd;
    }
  }
}

// Options count only before the first operand: "pkzip -a X.ZIP -b" gives "X.ZIP" and "-b".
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
    // A write of nothing sets no errno, so one is supplied for the caller to report.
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
  // child is a copy, so the caller's setup keeps its own directory and descriptor.
  child.dir = setup.base_dir;
  child.output_fd = setup.log_fd;
  int start_errno = 0;
  const int status = run_child(argv, child, sink, start_errno);
  if (status == kChildNotStarted) {
    log_line(setup.log_fd, "Bad command or file name: " + argv[0] + " (" +
                               std::string(std::strerror(start_errno)) + ")");
  }
  return status;
}

void log_line(int log_fd, std::string_view text) {
  if (log_fd < 0) return;
  std::string line(text);
  line += "\r\n";
  // The result is ignored: a failing log does not stop the work.
  write_all(log_fd, line);
}

std::string literal_unzip_pattern(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  // unzip reads "-x" and "-d" after the archive as options.
  if (!out.empty() && out[0] == '-') out.insert(0, 1, '\\');
  return out;
}

namespace {

// Whether unzip could take entry b for entry a: it translates the names of a DOS
// archive out of the DOS code page byte for byte, leaving ASCII as it is.
bool alike_to_unzip(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only two differing ASCII bytes tell names apart; a byte from 0x80 up matches anything in its
    // place.
    if (x < 0x80 && y < 0x80 && x != y) return false;
  }
  return true;
}

}  // namespace

std::string unzip_pattern(const std::vector<std::string>& names, size_t index) {
  std::string out = literal_unzip_pattern(names[index]);
  const auto alike = std::count_if(names.begin(), names.end(), [&](const std::string& other) {
    return alike_to_unzip(names[index], other);
  });
  // A byte past ASCII may be shown as another one; as any one it finds the entry,
  // unless another entry fits the pattern too.
  if (alike != 1) return out;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return out;
}

std::optional<size_t> pick_member(const std::vector<std::string>& names, std::string_view member) {
  std::optional<size_t> chosen;
  bool chosen_at_top = false;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view entry = names[i];
    if (entry.empty() || entry.back() == '/') continue;
    const size_t cut = entry.find_last_of("/\\");
    const std::string_view base = cut == std::string_view::npos ? entry : entry.substr(cut + 1);
    if (!same_name(base, member)) continue;
    // An entry at the top of the archive is the one pkunzip itself would take.
    const bool at_top = cut == std::string_view::npos;
    // The first match wins unless a later one is the first at the top: "D/A.TXT", "A.TXT" gives
    // index 1 for "A.TXT".
    if (!chosen || (at_top && !chosen_at_top)) {
      chosen = i;
      chosen_at_top = at_top;
    }
  }
  return chosen;
}

}  // namespace tl
