#include "platform/own_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_io.h"

namespace tl {

namespace {

// Another process that makes the same name again and again between our removal
// and our creation is no race to keep running.
constexpr int kMaxAttempts = 20;

bool removable(mode_t mode) {
  return S_ISREG(mode) || S_ISLNK(mode);
}

// True for a file the program may go on writing in place: a regular file of the
// running user that no other name reaches.
bool own_plain_file(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         st.st_nlink == 1;
}

// A target is one of the program's own files, known by its extension: a name of
// another program's that happens to end the same way is never taken for a leftover.
bool own_file_name(const std::string& target) {
  static constexpr std::array<std::string_view, 7> kExtensions = {".DAT", ".CFG", ".DUP", ".REP",
                                                                  ".MSG", ".LOG", ".BUF"};
  const size_t dot = target.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(target).substr(dot);
  for (const std::string_view own : kExtensions) {
    if (same_name(extension, own)) return true;
  }
  return false;
}

bool all_digits(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

int open_host(const std::string& path, int flags, int mode) {
  int fd;
  do {
    fd = ::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int blocking_again(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FileError clear_the_way(const std::string& dir, const std::string& name, bool keep_own) {
  std::vector<std::string> entries;
  if (FileError e = entries_named(dir, name, entries)) return e;
  if (keep_own) std::erase(entries, name);
  // Every entry is looked at before any is removed, so a refusal changes nothing.
  for (const std::string& entry : entries) {
    struct stat st;
    if (::lstat(join_host(dir, entry).c_str(), &st) == 0 && !removable(st.st_mode)) {
      return kErrAccess;
    }
  }
  for (const std::string& entry : entries) {
    if (::unlink(join_host(dir, entry).c_str()) != 0 && errno != ENOENT) {
      return errno == EISDIR ? kErrAccess : file_error_from_errno(errno);
    }
  }
  return kNoError;
}

FileError create_fresh(const std::string& dir, const std::string& name, int flags, int mode,
                       int& fd) {
  const std::string path = join_host(dir, name);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (FileError e = clear_the_way(dir, name)) return e;
    fd = open_host(path, flags | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) return kNoError;
    if (errno != EEXIST) return file_error_from_errno(errno);
  }
  return kErrFileExists;
}

FileError open_for_append(const std::string& dir, const std::string& name, int& fd) {
  const std::string path = join_host(dir, name);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!removable(st.st_mode)) return kErrAccess;
    if (S_ISREG(st.st_mode)) {
      fd = blocking_again(open_host(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK));
      if (fd >= 0 && own_plain_file(fd)) {
        const FileError e = clear_the_way(dir, name, true);
        if (e == kNoError) return kNoError;
        ::close(fd);
        return e;
      }
      if (fd >= 0) ::close(fd);
      // Replaced meanwhile by something that is no regular file: leave it be.
      if (fd < 0 && errno != ELOOP && errno != ENOENT) return file_error_from_errno(errno);
    }
  } else if (errno != ENOENT) {
    return file_error_from_errno(errno);
  }
  return create_fresh(dir, name, O_APPEND, 0666, fd);
}

bool is_temporary_name(const std::string& name) {
  std::string rest = name;
  if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".zip") == 0)
    rest.resize(rest.size() - 4);
  const size_t tmp = rest.rfind(".tmp");
  if (tmp == std::string::npos || tmp == 0 || !own_file_name(rest.substr(0, tmp))) return false;
  const size_t dash = rest.find('-', tmp);
  if (dash == std::string::npos) return false;
  const std::string pid_text = rest.substr(tmp + 4, dash - tmp - 4);
  if (!all_digits(pid_text) || !all_digits(rest.substr(dash + 1))) return false;
  return pid_text.find_first_not_of('0') != std::string::npos;
}

namespace {

// Removes a leftover temporary file unless a live writer holds its lock; a link in
// such a name holds nothing and goes as itself. Whatever cannot be removed stays.
void remove_if_unlocked(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  const int fd = open_host(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  if (lock_without_waiting(fd) == kNoError && still_named(path, fd)) ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace

FileError remove_stale_temporaries_in(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return file_error_from_errno(errno);
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d.get())) {
    if (is_temporary_name(e->d_name)) stale.emplace_back(e->d_name);
  }
  for (const std::string& name : stale) remove_if_unlocked(join_host(dir, name));
  return kNoError;
}

}  // namespace tl
