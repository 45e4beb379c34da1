#include "platform/host_work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host_io.h"
#include "platform/own_file.h"

namespace tl {

namespace {

// A message of up to 512 blocks is held here whole; a longer one goes through the
// file in pieces of this size.
constexpr size_t kBufferSize = 64 * 1024;

// A run that ends removes the file between another run's open and its lock; the
// lock is then taken again on the file made anew, a few times at most.
constexpr int kOpenAttempts = 8;

FileError error_from_errno() {
  return file_error_from_errno(errno);
}

// Reads up to size bytes at offset; got falls short only at the file's end.
FileError read_all_at(int fd, char* out, size_t size, int64_t offset, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset) + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_from_errno();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return kNoError;
}

// The buffer is a window on the content, bytes [start_, start_ + used_); dirty_ says
// some of them are not in the file yet. A message that fits the window whole is read
// back from it and reaches the file only when the file must grow to hold it, so a
// work drive without room for a message still stops the run, and the messages
// after it cost no system call.
class HostWorkFile : public WorkFile {
 public:
  HostWorkFile(int fd, std::string path, const struct stat& st)
      : fd_(fd),
        path_(std::move(path)),
        dev_(st.st_dev),
        ino_(st.st_ino),
        buffer_(new char[kBufferSize]) {}
  // A run that ends any other way (a fatal stop, a signal) takes its work file along
  // too, lock still held: it holds a message, and in a shared work path another
  // user's runs could not make theirs past it. Closing releases the lock.
  ~HostWorkFile() override {
    if (!removed_) remove();
    ::close(fd_);
  }

  void restart() override {
    length_ = 0;
    start_ = 0;
    used_ = 0;
    dirty_ = false;
  }

  FileError write(std::string_view bytes) override {
    if (error_) return error_;
    if (window_end() != length_ || used_ + bytes.size() > kBufferSize) {
      if (FileError e = move_window(length_)) return e;
    }
    if (bytes.size() >= kBufferSize) return write_through(bytes);
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    length_ += static_cast<int64_t>(bytes.size());
    dirty_ = true;
    return kNoError;
  }

  FileError flush() override {
    if (error_ || !dirty_) return error_;
    if (holds_whole_content() && length_ <= file_size_) return kNoError;
    return spill();
  }

  FileError read(int64_t offset, char* out, size_t size, size_t& got) override {
    got = 0;
    if (FileError e = flush()) return e;
    if (offset >= length_) return kNoError;
    size = std::min(size, static_cast<size_t>(length_ - offset));
    while (got < size) {
      const int64_t at = offset + static_cast<int64_t>(got);
      if (at < start_ || at >= window_end()) {
        if (FileError e = fill(at)) return e;
        if (used_ == 0) break;  // the file is shorter than what was written
      }
      const size_t from = static_cast<size_t>(at - start_);
      const size_t n = std::min(size - got, used_ - from);
      std::memcpy(out + got, buffer_.get() + from, n);
      got += n;
    }
    return kNoError;
  }

  int64_t size() const override { return length_; }

  FileError remove() override {
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0) {
      return errno == ENOENT ? kErrFileNotFound : error_from_errno();
    }
    // Another file under the name is not this run's to delete.
    if (st.st_dev != dev_ || st.st_ino != ino_) return kErrFileNotFound;
    if (::unlink(path_.c_str()) != 0) return error_from_errno();
    removed_ = true;
    return kNoError;
  }

 private:
  int64_t window_end() const { return start_ + static_cast<int64_t>(used_); }
  bool holds_whole_content() const { return start_ == 0 && window_end() == length_; }

  // Puts the window's bytes into the file.
  FileError spill() {
    if (FileError e = keep(write_all_at(fd_, buffer_.get(), used_, start_))) return e;
    dirty_ = false;
    file_size_ = std::max(file_size_, window_end());
    return kNoError;
  }

  // Starts an empty window at content offset at, the bytes not in the file spilled.
  FileError move_window(int64_t at) {
    if (dirty_) {
      if (FileError e = spill()) return e;
    }
    start_ = at;
    used_ = 0;
    return kNoError;
  }

  // A piece as large as the window goes to the file as it is.
  FileError write_through(std::string_view bytes) {
    if (FileError e = keep(write_all_at(fd_, bytes.data(), bytes.size(), length_))) return e;
    length_ += static_cast<int64_t>(bytes.size());
    start_ = length_;
    file_size_ = std::max(file_size_, length_);
    return kNoError;
  }

  FileError fill(int64_t at) {
    start_ = at;
    used_ = 0;
    const size_t want = static_cast<size_t>(std::min<int64_t>(kBufferSize, length_ - at));
    return keep(read_all_at(fd_, buffer_.get(), want, at, used_));
  }

  FileError keep(FileError e) {
    if (e && !error_) error_ = e;
    return e;
  }

  int fd_;
  std::string path_;
  dev_t dev_;
  ino_t ino_;
  std::unique_ptr<char[]> buffer_;
  int64_t length_ = 0;
  int64_t start_ = 0;
  size_t used_ = 0;
  bool dirty_ = false;
  // How far this run has written the file: a message within it needs no new room.
  int64_t file_size_ = 0;
  bool removed_ = false;
  FileError error_ = kNoError;
};

// Only a plain file of this user's own with no other name is written into: another
// user's file, or one linked elsewhere, would let the run write where it must not.
bool is_own_private_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

FileError open_once(const std::string& path, int& fd, struct stat& st) {
  // Without waiting: a pipe or device in the file's place is refused, not waited on.
  fd = open_host(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return errno == ELOOP ? kErrAccess : error_from_errno();
  FileError e = kNoError;
  if (::fstat(fd, &st) != 0) {
    e = error_from_errno();
  } else if (!is_own_private_file(st)) {
    e = kErrAccess;
  } else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    // A leftover of an older run may be readable by others.
    e = error_from_errno();
  } else {
    e = lock_without_waiting(fd);
  }
  if (e) {
    ::close(fd);
    fd = -1;
  }
  return e;
}

}  // namespace

FileError open_host_work_file(const std::string& host_path, std::unique_ptr<WorkFile>& out) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = -1;
    struct stat st;
    if (FileError e = open_once(host_path, fd, st)) return e;
    if (still_named(host_path, fd)) {
      out = std::make_unique<HostWorkFile>(fd, host_path, st);
      return kNoError;
    }
    ::close(fd);
  }
  return kErrFileExists;
}

}  // namespace tl
