#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/host_io.h"
#include "platform/host_work_file.h"
#include "platform/own_file.h"
#include "platform/set_aside.h"

namespace tl {

namespace {

// Big enough that a packet's 128-byte blocks cost one system call per 512 blocks,
// small enough that a file made per message stays cheap.
constexpr size_t kBufferSize = 64 * 1024;

bool missing(int e) {
  return e == ENOENT || e == ENOTDIR;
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

  int descriptor() override { return fd_; }

  int64_t size() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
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
class HostOutputFile : public OutputFile {
 public:
  explicit HostOutputFile(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}
  ~HostOutputFile() override {
    if (fd_ >= 0) {
      flush();
      ::close(fd_);
    }
  }

  FileError write(std::string_view bytes) override {
    if (error_) return error_;
    if (fd_ < 0) return kErrDeviceIo;
    // An empty piece may come without any bytes behind it.
    if (bytes.empty()) return kNoError;
    if (used_ + bytes.size() > kBufferSize) {
      if (FileError e = flush()) return e;
      if (bytes.size() >= kBufferSize) return put(bytes.data(), bytes.size());
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return kNoError;
  }

  FileError write_at(int64_t offset, std::string_view bytes) override {
    if (error_) return error_;
    if (fd_ < 0) return kErrDeviceIo;
    if (FileError e = flush()) return e;
    return keep(write_all_at(fd_, bytes.data(), bytes.size(), offset));
  }

  FileError close() override {
    if (fd_ < 0) return error_ ? error_ : kErrDeviceIo;
    FileError e = flush();
    if (::close(fd_) != 0 && !e) e = file_error_from_errno(errno);
    fd_ = -1;
    return keep(e);
  }

  int descriptor() override { return fd_; }

  FileError flush() override {
    if (error_ || used_ == 0) return error_;
    const size_t n = used_;
    used_ = 0;
    return put(buffer_.get(), n);
  }

 protected:
  FileError put(const char* data, size_t size) { return keep(write_all(fd_, data, size)); }

  FileError keep(FileError e) {
    if (e && !error_) error_ = e;
    return e;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  FileError error_ = kNoError;
};

// Written under a temporary name beside the target and put in its place by close():
// renamed over it, or, when the placement asks, after what is there is set aside.
// Without a placement (a replacement of the program's own file) it is durable.
class PlacedFile : public HostOutputFile {
 public:
  // The temporary file's lock lives on in a duplicate of its descriptor until the
  // name has gone, so no sweep takes it between the close and the rename.
  PlacedFile(int fd, std::string temp, std::string target, Placement* placement)
      : HostOutputFile(fd),
        temp_(std::move(temp)),
        target_(std::move(target)),
        placement_(placement),
        lock_fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
  ~PlacedFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!committed_) ::unlink(temp_.c_str());
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  FileError close() override {
    if (fd_ < 0) return error_ ? error_ : kErrDeviceIo;
    const bool durable = placement_ == nullptr || placement_->durable;
    FileError e = flush();
    if (!e && durable && ::fsync(fd_) != 0) e = file_error_from_errno(errno);
    if (::close(fd_) != 0 && !e) e = file_error_from_errno(errno);
    fd_ = -1;
    if (e) return keep(e);
    if (placement_ != nullptr) placement_->written = true;
    if (FileError placing = put_in_place(durable)) return keep(placing);
    committed_ = true;
    return kNoError;
  }

 private:
  FileError put_in_place(bool durable) {
    if (placement_ != nullptr && placement_->setting_aside) {
      return place_setting_aside(temp_, target_, placement_->set_aside, &placement_->refused);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return file_error_from_errno(errno);
    // Makes the rename itself durable; a failure here loses nothing already written.
    if (durable) sync_directory(host_dir_of(target_));
    return kNoError;
  }

  std::string temp_;
  std::string target_;
  Placement* placement_;
  int lock_fd_;
  bool committed_ = false;
};

class HostLock : public FileLock {
 public:
  explicit HostLock(int fd) : fd_(fd) {}
  ~HostLock() override { ::close(fd_); }

 private:
  int fd_;
};

// Only a regular file is read: a directory is no file, a pipe or socket waits for
// whoever is at its other end, and a device such as /dev/zero never ends.
FileError refuse_unless_regular(const struct stat& st) {
  return S_ISREG(st.st_mode) ? kNoError : kErrAccess;
}

// The directory a new file of path is made in, and the name it gets there: the
// program's own spelling of the last name, whatever case the path uses.
FileError new_file_place(const std::string& base_dir, const std::string& path, std::string& dir,
                         std::string& name) {
  DosPath dos;
  if (FileError e = split_dos_path(base_dir, path, dos)) return e;
  if (dos.names.empty() || dos.names.back().empty()) return kErrAccess;  // a directory
  name = canonical_file_name(dos.names.back());
  // The trailing empty name asks that what is left be a directory.
  dos.names.back().clear();
  bool exists = false;
  return resolve_dos_path(dos, dir, exists);
}

class HostFiles : public Files {
 public:
  explicit HostFiles(std::string base_dir) : base_dir_(std::move(base_dir)) {}

  FileError open_input(const std::string& path, std::unique_ptr<InputFile>& out) override {
    std::string host;
    struct stat st;
    if (FileError e = existing_entry(path, host, st, ::stat)) return e;
    // Looked at before it is opened, since opening some devices does something.
    if (FileError e = refuse_unless_regular(st)) return e;
    const int fd = blocking_again(open_host(host, O_RDONLY | O_NONBLOCK));
    if (fd < 0) return file_error_from_errno(errno);
    // The entry may have changed between the look and the open.
    FileError e = ::fstat(fd, &st) == 0 ? refuse_unless_regular(st) : file_error_from_errno(errno);
    if (e) {
      ::close(fd);
      return e;
    }
    out = std::make_unique<HostInputFile>(fd);
    return kNoError;
  }

  FileError create_output(const std::string& path, std::unique_ptr<OutputFile>& out) override {
    std::string dir, name;
    if (FileError e = new_file_place(base_dir_, path, dir, name)) return e;
    int fd = -1;
    if (FileError e = create_fresh(dir, name, 0, 0666, fd)) return e;
    out = std::make_unique<HostOutputFile>(fd);
    return kNoError;
  }

  FileError append_output(const std::string& path, std::unique_ptr<OutputFile>& out) override {
    int fd = -1;
    if (FileError e = open_append_descriptor(base_dir_, path, fd)) return e;
    out = std::make_unique<HostOutputFile>(fd);
    return kNoError;
  }

  FileError replace_output(const std::string& path, std::unique_ptr<OutputFile>& out) override {
    std::string target;
    if (FileError e = host_path(path, target)) return e;
    return open_placed(target, nullptr, out);
  }

  FileError place_output(const std::string& path, Placement& placement,
                         std::unique_ptr<OutputFile>& out) override {
    std::string target;
    if (placement.setting_aside) {
      std::string dir, name;
      if (FileError e = new_file_place(base_dir_, path, dir, name)) return e;
      target = join_host(dir, name);
    } else if (FileError e = host_path(path, target)) {
      return e;
    }
    // Absolute, so the names set aside say where they are whichever directory the
    // run started in.
    return open_placed(absolute_host(target), &placement, out);
  }

  // Every spelling goes, each file or link as itself: one left in another case would
  // be found in the removed one's place. Anything else stays.
  FileError remove(const std::string& path) override {
    std::string host;
    struct stat st;
    if (FileError e = existing_entry(path, host, st, ::lstat)) return e;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return kErrAccess;
    return clear_the_way(host_dir_of(host), host_name_of(host));
  }

  FileError remove_stale_temporaries(const std::string& dos_dir) override {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, dos_dir, dos)) return e;
    dos.names.emplace_back();  // it must be a directory
    std::string dir;
    bool exists = false;
    if (FileError e = resolve_dos_path(dos, dir, exists)) return e;
    return remove_stale_temporaries_in(dir);
  }

  FileError lock(const std::string& path, std::unique_ptr<FileLock>& out) override {
    std::string host;
    if (FileError e = host_path(path, host)) return e;
    int fd = -1;
    if (FileError e = take_lock_file(host, false, fd)) return e;
    out = std::make_unique<HostLock>(fd);
    return kNoError;
  }

  FileError open_work_file(const std::string& path, std::unique_ptr<WorkFile>& out) override {
    std::string host;
    if (FileError e = host_path(path, host)) return e;
    return open_host_work_file(host, out);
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
    // The directory is made absolute, so the names set aside say where they are
    // whichever directory the run started in.
    return set_aside_entries(absolute_host(host_dir_of(host)), host_name_of(host), set_aside);
  }

  std::string shown_path(const std::string& path) override {
    std::string host;
    if (host_path(path, host) != kNoError) {
      DosPath dos;
      if (split_dos_path(base_dir_, path, dos) != kNoError) return path;
      host = resolve_existing_part(dos);
    }
    return absolute_host(host);
  }

 private:
  // The existing entry of path: the name as typed first, then found without regard
  // to case; st as look (stat or lstat) sees it.
  FileError existing_entry(const std::string& path, std::string& host, struct stat& st,
                           int (*look)(const char*, struct stat*)) {
    DosPath dos;
    if (FileError e = split_dos_path(base_dir_, path, dos)) return e;
    host = joined_host_path(dos);
    if (look(host.empty() ? "." : host.c_str(), &st) == 0) return kNoError;
    if (!missing(errno)) return file_error_from_errno(errno);
    bool exists = false;
    if (FileError e = resolve_dos_path(dos, host, exists)) return e;
    if (!exists) return kErrFileNotFound;
    if (look(host.empty() ? "." : host.c_str(), &st) != 0) return file_error_from_errno(errno);
    return kNoError;
  }

  // A file made fresh under a temporary name beside target, to be put in its place.
  FileError open_placed(const std::string& target, Placement* placement,
                        std::unique_ptr<OutputFile>& out) {
    struct stat st;
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    // A rename replaces a file or a link as itself; anything else stays. What is set
    // aside is looked at when the file is placed.
    const bool replacing = placement == nullptr || !placement->setting_aside;
    if (replacing && exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return kErrAccess;
    std::string temp;
    int fd = -1;
    if (FileError e = create_temporary(target, temp, fd)) return e;
    // A replacement of the program's own file keeps the old one's permissions.
    if (placement == nullptr && exists && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    if (placement != nullptr) placement->placed = target;
    out = std::make_unique<PlacedFile>(fd, std::move(temp), target, placement);
    return kNoError;
  }

  std::string base_dir_;
};

}  // namespace

FileError open_append_descriptor(const std::string& base_dir, const std::string& path, int& fd) {
  std::string dir, name;
  if (FileError e = new_file_place(base_dir, path, dir, name)) return e;
  return open_for_append(dir, name, fd);
}

std::unique_ptr<Files> make_host_files(const std::string& base_dir) {
  return std::make_unique<HostFiles>(base_dir);
}

}  // namespace tl
