#include "platform/zip_adapters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/dos_path.h"
#include "platform/set_aside.h"

namespace tl {

namespace {

// A member bigger than this is not extracted: no real packet comes near it, and a
// crafted one must not fill the disk.
constexpr uint64_t kMemberLimit = uint64_t{2} << 30;
// A listing longer than this is no packet's.
constexpr size_t kListingLimit = size_t{64} << 20;

struct UniqueFd {
  int fd = -1;
  explicit UniqueFd(int f) : fd(f) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Removes a temporary file unless it was put in place, also when a signal unwinds.
struct TempFile {
  std::string path;
  bool kept = false;
  ~TempFile() {
    if (!kept && !path.empty()) ::unlink(path.c_str());
  }
};

std::string temp_beside(const std::string& target, const char* suffix) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + suffix;
}

// Absolute, so it means the same to a child in the base directory; a path from
// "/" can never be read as an option.
std::string absolute(const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  std::error_code ignored;
  return (std::filesystem::current_path(ignored) / host).lexically_normal().string();
}

// The words after the program word and its leading switches.
std::vector<std::string> operands(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 1; i < words.size(); ++i) {
    if (out.empty() && words[i][0] == '-') continue;
    out.push_back(words[i]);
  }
  return out;
}

bool plain_member_name(std::string_view member) {
  return !member.empty() && member != "." && member != ".." &&
         member.find_first_of("/\\:") == std::string_view::npos;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Runs an archiver; a missing one leaves the interpreter's line in the log.
int run_archiver(const AdapterSetup& setup, const std::vector<std::string>& argv, ChildSetup child,
                 const OutputSink& sink = {}) {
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

// The new archive takes the place of the old one, which is renamed aside, never
// deleted: an old REP packet may not have been imported or uploaded yet. The new one
// gets the name as the command spells it, whatever case the old one had.
int place_archive(const AdapterSetup& setup, TempFile& temp, const std::string& archive_path,
                  const std::string& archive_word) {
  const size_t slash = archive_path.rfind('/');
  const size_t cut = archive_word.find_last_of("\\/:");
  const std::string own_name =
      cut == std::string::npos ? archive_word : archive_word.substr(cut + 1);
  const std::string target =
      slash == std::string::npos ? own_name : archive_path.substr(0, slash + 1) + own_name;
  std::vector<std::string> set_aside;
  const FileError e = place_setting_aside(temp.path, absolute(target), set_aside);
  for (const std::string& aside : set_aside) {
    log_line(setup.log_fd, "pkzip: kept the old " + archive_word + " as " + aside);
    if (setup.report != nullptr) setup.report->set_aside.push_back(aside);
  }
  if (e != kNoError) {
    log_line(setup.log_fd, "pkzip: cannot put " + absolute(target) + " in place (error " +
                               std::to_string(e) + "); the old packet stays");
    return kAdapterWriteFailed;
  }
  temp.kept = true;
  return 0;
}

}  // namespace

void log_line(int log_fd, std::string_view text) {
  if (log_fd < 0) return;
  std::string line(text);
  line += "\r\n";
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

std::string pick_member(std::string_view listing, std::string_view member) {
  std::string_view chosen;
  bool chosen_at_top = false;
  while (!listing.empty()) {
    const size_t end = listing.find('\n');
    std::string_view entry = listing.substr(0, end);
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    if (entry.empty() || entry.back() == '/') continue;
    const size_t cut = entry.find_last_of("/\\");
    const std::string_view base = cut == std::string_view::npos ? entry : entry.substr(cut + 1);
    if (!same_name(base, member)) continue;
    // An entry at the top of the archive is the one pkunzip itself would take.
    const bool at_top = cut == std::string_view::npos;
    if (chosen.empty() || (at_top && !chosen_at_top)) {
      chosen = entry;
      chosen_at_top = at_top;
    }
  }
  return std::string(chosen);
}

int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words) {
  const std::vector<std::string> args = operands(words);
  if (args.size() < 2) {
    log_line(setup.log_fd, "pkunzip: name an archive and a member");
    return kAdapterBadCommand;
  }
  const std::string& archive_word = args[0];
  const std::string& member = args[1];
  if (!plain_member_name(member)) {
    log_line(setup.log_fd, "pkunzip: not a plain member name: " + member);
    return kAdapterBadCommand;
  }
  std::string archive_path;
  int archive_fd = -1;
  if (setup.files.host_path(archive_word, archive_path) == kNoError) {
    archive_fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  UniqueFd archive(archive_fd);
  struct stat st;
  if (archive.fd < 0 || ::fstat(archive.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    log_line(setup.log_fd, "pkunzip: archive not found: " + archive_word);
    return kAdapterNoArchive;
  }
  // unzip reads its archive argument as a pattern; the open descriptor is the
  // archive itself, whatever its name holds.
  const std::string archive_arg = "/dev/fd/3";

  std::string listing;
  bool listing_too_long = false;
  ChildSetup child;
  child.archive_fd = archive.fd;
  child.capture = true;
  int status =
      run_archiver(setup, {"unzip", "-Z1", archive_arg}, child, [&](std::string_view piece) {
        listing.append(piece);
        listing_too_long = listing.size() > kListingLimit;
        return !listing_too_long;
      });
  if (status != 0) {
    // unzip has said why above, naming the archive by its descriptor.
    if (status != kChildNotStarted) {
      log_line(setup.log_fd, "pkunzip: " + archive_word + " is not a readable ZIP archive");
    }
    return status;
  }
  if (listing_too_long) {
    log_line(setup.log_fd, "pkunzip: the member list of " + archive_word + " is too long");
    return kAdapterNoArchive;
  }
  const std::string entry = pick_member(listing, member);
  if (entry.empty()) {
    log_line(setup.log_fd, "pkunzip: no member " + member + " in " + archive_word);
    return kAdapterNoMember;
  }

  std::string target;
  if (FileError e = setup.files.host_path(member, target)) {
    log_line(setup.log_fd,
             "pkunzip: cannot place " + member + " (error " + std::to_string(e) + ")");
    return kAdapterWriteFailed;
  }
  TempFile temp{temp_beside(target, "")};
  UniqueFd out(::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.fd < 0) {
    log_line(setup.log_fd, "pkunzip: cannot create " + member + ": " + std::strerror(errno));
    return kAdapterWriteFailed;
  }
  uint64_t written = 0;
  bool too_big = false;
  bool write_failed = false;
  status = run_archiver(setup, {"unzip", "-p", "-qq", archive_arg, literal_unzip_pattern(entry)},
                        child, [&](std::string_view piece) {
                          written += piece.size();
                          if (written > kMemberLimit) return !(too_big = true);
                          if (!write_all(out.fd, piece)) return !(write_failed = true);
                          return true;
                        });
  if (too_big) {
    log_line(setup.log_fd, "pkunzip: " + member + " is larger than 2 GiB, not extracted");
    return kAdapterWriteFailed;
  }
  if (write_failed) {
    log_line(setup.log_fd, "pkunzip: cannot write " + member + ": " + std::strerror(errno));
    return kAdapterWriteFailed;
  }
  if (status != 0) return status;
  if (::close(out.fd) != 0 || ::rename(temp.path.c_str(), target.c_str()) != 0) {
    out.fd = -1;
    log_line(setup.log_fd, "pkunzip: cannot write " + member + ": " + std::strerror(errno));
    return kAdapterWriteFailed;
  }
  out.fd = -1;
  temp.kept = true;
  log_line(setup.log_fd, "  inflating: " + member);
  return 0;
}

int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words) {
  const std::vector<std::string> args = operands(words);
  if (args.size() < 2) {
    log_line(setup.log_fd, "pkzip: name an archive and a file");
    return kAdapterBadCommand;
  }
  const std::string& archive_word = args[0];
  const std::string& file_word = args[1];
  std::string archive_path;
  if (FileError e = setup.files.host_path(archive_word, archive_path)) {
    log_line(setup.log_fd,
             "pkzip: cannot place " + archive_word + " (error " + std::to_string(e) + ")");
    return kAdapterWriteFailed;
  }
  std::string file_path;
  struct stat st;
  if (setup.files.host_path(file_word, file_path) != kNoError ||
      ::stat(file_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    log_line(setup.log_fd, "pkzip: nothing to pack: " + file_word);
    return kAdapterNothingToPack;
  }
  // zip adds ".zip" to a name without one; the temporary name has it already.
  TempFile temp{absolute(temp_beside(archive_path, ".zip"))};
  ::unlink(temp.path.c_str());
  const int status =
      run_archiver(setup, {"zip", "-9", "-j", "-q", "-nw", temp.path, absolute(file_path)}, {});
  if (status != 0) return status;
  if (::stat(temp.path.c_str(), &st) != 0) {
    log_line(setup.log_fd, "pkzip: zip made no archive for " + archive_word);
    return kAdapterWriteFailed;
  }
  return place_archive(setup, temp, archive_path, archive_word);
}

}  // namespace tl
