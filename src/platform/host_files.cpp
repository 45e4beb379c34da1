#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos_path.h"
#include "platform/set_aside.h"

namespace tl {

namespace {

// Big enough that a packet's 128-byte blocks cost one system call per 512 blocks,
// small enough that a file made per message stays cheap.
constexpr size_t kBufferSize = 64 * 1024;

bool missing(int e) {
  return e == ENOENT || e == ENOTDIR;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FileError write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error_from_errno(errno);
    }
    if (n == 0) return kErrDeviceIo;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return kNoError;
}

class HostInputFile : public InputFile {
 public:
  explicit HostInputFile(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}
  ~HostInputFile() override { ::close(fd_); }

  FileError read(char* out, size_t size, size_t& got) override {
    got = 0;
    while (got < size) {
      if (pos_ == len_) {
        if (size - got >= kBufferSize) {
          // A big read goes straight into the caller's memory.
          size_t n = 0;
          if (FileError e = read_some(out + got, size - got, n)) return e;
          if (n == 0) break;
          got += n;
          continue;
        }
        if (FileError e = fill()) return e;
        if (len_ == 0) break;
      }
      const size_t n = std::min(size - got, len_ - pos_);
      std::memcpy(out + got, buffer_.get() + pos_, n);
      pos_ += n;
      got += n;
    }
    return kNoError;
  }

  bool at_end() override {
    if (pos_ < len_) return false;
    // A failing file counts as ended, so a loop over it stops; read() reports why.
    return fill() != kNoError || len_ == 0;
  }

 private:
  FileError read_some(char* out, size_t size, size_t& got) {
    for (;;) {
      const ssize_t n = ::read(fd_, out, size);
      if (n >= 0) {
        got = static_cast<size_t>(n);
        return kNoError;
      }
      if (errno != EINTR) return file_error_from_errno(errno);
    }
  }

  FileError fill() {
    pos_ = 0;
    len_ = 0;
    return read_some(buffer_.get(), kBufferSize, len_);
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Written through a buffer. A plain output is flushed and closed when it is
// destroyed, so what was written stays on disk when the program ends early.
//
// A file made again is written over in place and cut to its new length when it
// is closed, rather than emptied when it is opened: emptying a file that holds
// data makes some file systems write it out at once on close, which costs far
// more than the writing itself for a work file made once a message.
class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(int fd, off_t old_size)
      : fd_(fd), buffer_(new char[kBufferSize]), old_size_(old_size) {}
  ~HostOutputFile() override {
    if (fd_ >= 0) {
      flush();
      cut();
      ::close(fd_);
    }
  }

  FileError write(std::string_view bytes) override {
    if (error_) return error_;
    if (fd_ < 0) return kErrDeviceIo;
    if (used_ + bytes.size() > kBufferSize) {
      if (FileError e = flush()) return e;
      if (bytes.size() >= kBufferSize) return put(bytes.data(), bytes.size());
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return kNoError;
  }

  FileError close() override {
    if (fd_ < 0) return error_ ? error_ : kErrDeviceIo;
    FileError e = flush();
    if (const FileError c = cut(); c && !e) e = c;
    if (::close(fd_) != 0 && !e) e = file_error_from_errno(errno);
    fd_ = -1;
    return keep(e);
  }

 protected:
  FileError flush() {
    if (error_ || used_ == 0) return error_;
    const size_t n = used_;
    used_ = 0;
    return put(buffer_.get(), n);
  }

  FileError put(const char* data, size_t size) {
    const FileError e = write_all(fd_, data, size);
    if (!e) written_ += static_cast<off_t>(size);
    return keep(e);
  }

  // Drops what is left of the old content beyond the new.
  FileError cut() {
    if (old_size_ <= written_) return kNoError;
    old_size_ = written_;
    if (::ftruncate(fd_, written_) != 0) return file_error_from_errno(errno);
    return kNoError;
  }

  FileError keep(FileError e) {
    if (e && !error_) error_ = e;
    return e;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  off_t old_size_ = 0;
  off_t written_ = 0;
  FileError error_ = kNoError;
};

// Written under a temporary name beside the target and renamed over it by close().
class ReplacementFile : public HostOutputFile {
 public:
  ReplacementFile(int fd, std::string temp, std::string target)
      : HostOutputFile(fd, 0), temp_(std::move(temp)), target_(std::move(target)) {}
  ~ReplacementFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!committed_) ::unlink(temp_.c_str());
  }

  FileError close() override {
    if (fd_ < 0) return error_ ? error_ : kErrDeviceIo;
    FileError e = flush();
    if (!e && ::fsync(fd_) != 0) e = file_error_from_errno(errno);
    if (::close(fd_) != 0 && !e) e = file_error_from_errno(errno);
    fd_ = -1;
    if (!e && ::rename(temp_.c_str(), target_.c_str()) != 0) e = file_error_from_errno(errno);
    if (e) return keep(e);
    committed_ = true;
    sync_directory();
    return kNoError;
  }

 private:
  // Makes the rename itself durable; a failure here loses nothing already written.
  void sync_directory() const {
    const size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int fd = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }

  std::string temp_;
  std::string target_;
  bool committed_ = false;
};

class HostLock : public FileLock {
 public:
  explicit HostLock(int fd) : fd_(fd) {}
  ~HostLock() override { ::close(fd_); }

 private:
  int fd_;
};

// A directory cannot be read as a file, nor a pipe or socket without waiting for
// whoever is at its other end.
FileError reject_directory(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 &&
      (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    return 75;  // "Access error"
  }
  return kNoError;
}

// Files are opened without waiting (a named pipe's open would wait for its other end
// for ever, deaf to signals) and then used as usual.
int blocking_again(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

class HostFiles : public Files {
 public:
  explicit HostFiles(std::string base_dir) : base_dir_(std::move(base_dir)) {}

  FileError open_input(const std::string& path, std::unique_ptr<InputFile>& out) override {
    int fd = -1;
    if (FileError e = open_existing(path, O_RDONLY, fd)) return e;
    if (FileError e = reject_directory(fd)) {
      ::close(fd);
      return e;
    }
    out = std::make_unique<HostInputFile>(fd);
    return kNoError;
  }

  FileError create_output(const std::string& path, std::unique_ptr<OutputFile>& out) override {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, path, dos)) return e;
    // The common case, a file made again under the same name, costs one call.
    int fd = blocking_again(open_retrying(joined_host_path(dos).c_str(), O_WRONLY | O_NONBLOCK));
    if (fd < 0) {
      if (!missing(errno)) return file_error_from_errno(errno);
      std::string host;
      bool exists = false;
      if (FileError e = resolve_dos_path(dos, host, exists)) return e;
      fd = blocking_again(open_retrying(host.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0666));
      if (fd < 0) return file_error_from_errno(errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const FileError e = file_error_from_errno(errno);
      ::close(fd);
      return e;
    }
    // A device or pipe has no length to cut.
    out = std::make_unique<HostOutputFile>(fd, S_ISREG(st.st_mode) ? st.st_size : 0);
    return kNoError;
  }

  FileError append_output(const std::string& path, std::unique_ptr<OutputFile>& out) override {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, path, dos)) return e;
    std::string host;
    bool exists = false;
    if (FileError e = resolve_dos_path(dos, host, exists)) return e;
    const int fd = blocking_again(
        open_retrying(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (fd < 0) return errno == ELOOP ? 75 : file_error_from_errno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return 75;  // "Access error"
    }
    out = std::make_unique<HostOutputFile>(fd, 0);
    return kNoError;
  }

  FileError replace_output(const std::string& path, std::unique_ptr<OutputFile>& out) override {
    std::string target;
    if (FileError e = host_path(path, target)) return e;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return 75;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temp =
          target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
      const int fd = open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return file_error_from_errno(errno);
      }
      // The new version keeps the old one's permissions.
      if (exists) ::fchmod(fd, st.st_mode & 07777);
      out = std::make_unique<ReplacementFile>(fd, temp, target);
      return kNoError;
    }
    return kErrFileExists;
  }

  FileError remove(const std::string& path) override {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, path, dos)) return e;
    if (::unlink(joined_host_path(dos).c_str()) == 0) return kNoError;
    if (!missing(errno)) return file_error_from_errno(errno);
    std::string host;
    bool exists = false;
    if (FileError e = resolve_dos_path(dos, host, exists)) return e;
    if (!exists) return kErrFileNotFound;
    if (::unlink(host.c_str()) != 0) return file_error_from_errno(errno);
    return kNoError;
  }

  // The lock is held on the file's directory: the file itself is replaced by
  // rename, and a lock on the old inode would let the next run in.
  FileError lock(const std::string& path, std::unique_ptr<FileLock>& out) override {
    std::string host;
    if (FileError e = host_path(path, host)) return e;
    const size_t slash = host.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    const int fd = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return file_error_from_errno(errno);
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? kErrFileExists : file_error_from_errno(err);
    }
    out = std::make_unique<HostLock>(fd);
    return kNoError;
  }

  FileError host_path(const std::string& path, std::string& out) override {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, path, dos)) return e;
    std::string joined = joined_host_path(dos);
    struct stat st;
    if (::lstat(joined.empty() ? "." : joined.c_str(), &st) == 0) {
      out = std::move(joined);
      return kNoError;
    }
    bool exists = false;
    return resolve_dos_path(dos, out, exists);
  }

  FileError set_aside(const std::string& path, std::vector<std::string>& set_aside) override {
    std::string host;
    if (FileError e = host_path(path, host)) return e;
    const size_t slash = host.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "" : (slash == 0 ? "/" : host.substr(0, slash));
    return set_aside_entries(dir, slash == std::string::npos ? host : host.substr(slash + 1),
                             set_aside);
  }

  std::string shown_path(const std::string& path) override {
    std::string host;
    if (host_path(path, host) != kNoError) {
      DosPath dos;
      if (split_dos_path(base_dir_, path, dos) != kNoError) return path;
      host = joined_host_path(dos);
    }
    std::error_code ignored;
    return std::filesystem::absolute(host.empty() ? "." : host, ignored)
        .lexically_normal()
        .string();
  }

 private:
  // Opens an existing file: the name as typed first, then found without regard to case.
  FileError open_existing(const std::string& path, int flags, int& fd) {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, path, dos)) return e;
    const std::string joined = joined_host_path(dos);
    fd = blocking_again(open_retrying(joined.empty() ? "." : joined.c_str(), flags | O_NONBLOCK));
    if (fd >= 0) return kNoError;
    if (!missing(errno)) return file_error_from_errno(errno);
    std::string host;
    bool exists = false;
    if (FileError e = resolve_dos_path(dos, host, exists)) return e;
    if (!exists) return kErrFileNotFound;
    fd = blocking_again(open_retrying(host.empty() ? "." : host.c_str(), flags | O_NONBLOCK));
    if (fd < 0) return file_error_from_errno(errno);
    return kNoError;
  }

  std::string base_dir_;
};

}  // namespace

FileError file_error_from_errno(int errno_value) {
  switch (errno_value) {
    case 0:
      return kNoError;
    case ENOENT:
      return kErrFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kErrPermission;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EIO:
      return kErrDeviceIo;
    case ENAMETOOLONG:
      return kErrBadFileName;
    case EEXIST:
      return kErrFileExists;
    case ENOTDIR:
    case ELOOP:
      return kErrPathNotFound;
    case EISDIR:
      return 75;  // "Access error"
    default:
      return kErrDeviceIo;
  }
}

bool is_safe_file_id(std::string_view id) {
  if (!id.empty() && id.front() == '-') return false;
  if (id.find("..") != std::string_view::npos) return false;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (c == '\\' || c == '/' || c == ':' || c == ' ' || c == '*' || c == '?' || c == '[') {
      return false;
    }
  }
  return true;
}

std::string canonical_file_name(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kOwnNames = {
      "TARNLINK.DAT", "TARNLINK.LOG", "TARNLINK.BUF", "MESSAGES.DAT", "CONTROL.DAT"};
  for (const std::string_view own : kOwnNames) {
    if (same_name(name, own)) return std::string(own);
  }
  return std::string(name);
}

std::unique_ptr<Files> make_host_files(const std::string& base_dir) {
  return std::make_unique<HostFiles>(base_dir);
}

}  // namespace tl
