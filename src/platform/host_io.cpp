#include "platform/host_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/own_file.h"
#include "platform/signals.h"

namespace tl {

namespace {

// Writes every byte at offset, or at the descriptor's own position when offset < 0.
FileError write_every_byte(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t n =
        offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error_from_errno(errno);
    }
    if (n == 0) return kErrDeviceIo;
    data += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return kNoError;
}

}  // namespace

FileError write_all(int fd, const char* data, size_t size) {
  return write_every_byte(fd, data, size, -1);
}

FileError write_all_at(int fd, const char* data, size_t size, int64_t offset) {
  return write_every_byte(fd, data, size, offset);
}

void sync_directory(const std::string& dir) {
  const int fd = open_host(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool still_named(const std::string& path, int fd) {
  struct stat named, open;
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

FileError create_temporary(const std::string& target, std::string& temp, int& fd) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp =
        target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd = open_host(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) {
      temp.clear();
      return file_error_from_errno(errno);
    }
    if (fd < 0) continue;
    // The lock says the file is alive to a sweep of leftovers. A sweep that took the
    // fresh file before the lock did removes it: the next name is tried.
    if (lock_without_waiting(fd) == kNoError && still_named(temp, fd)) return kNoError;
    ::close(fd);
  }
  temp.clear();
  fd = -1;
  return kErrFileExists;
}

namespace {

FileError lock_waiting(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR || pending_signal() != 0) return file_error_from_errno(errno);
  }
  return kNoError;
}

// A link in the lock file's place, or a file there this user may not open, is no lock
// of this user's own.
FileError lock_file_open_error(const std::string& path, int e) {
  struct stat st;
  if (e == ELOOP || ((e == EACCES || e == EPERM) && ::lstat(path.c_str(), &st) == 0)) {
    return kErrAccess;
  }
  return file_error_from_errno(e);
}

// Another process that removes and makes the file again and again is no lock to
// keep trying for.
constexpr int kLockAttempts = 20;

}  // namespace

FileError take_lock_file(const std::string& path, bool wait, int& fd) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    fd = blocking_again(open_host(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd < 0) return lock_file_open_error(path, errno);
    struct stat st;
    FileError e = ::fstat(fd, &st) != 0 ? file_error_from_errno(errno) : kNoError;
    if (!e && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) e = kErrAccess;
    if (!e) e = wait ? lock_waiting(fd) : lock_without_waiting(fd);
    if (!e && still_named(path, fd)) return kNoError;
    ::close(fd);
    fd = -1;
    if (e) return e;
  }
  return kErrFileExists;
}

FileError lock_without_waiting(int fd) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return kNoError;
  return errno == EWOULDBLOCK ? kErrFileExists : file_error_from_errno(errno);
}

}  // namespace tl
