#include "platform/host_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/own_file.h"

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

FileError lock_without_waiting(int fd) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return kNoError;
  return errno == EWOULDBLOCK ? kErrFileExists : file_error_from_errno(errno);
}

}  // namespace tl
