#include "archive/unpacking_behind.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/signals.h"

namespace tl {

// The member's file as the work sees it: each piece reaches the disk before the
// reader hears of it, and nothing more is written once the unpacking is stopped.
class UnpackingBehind::ProgressFile : public OutputFile {
 public:
  explicit ProgressFile(UnpackingBehind& owner) : owner_(owner) {}

  FileError write(std::string_view bytes) override {
    if (stopped()) return kErrDeviceIo;
    if (FileError e = owner_.out_->write(bytes)) return e;
    if (FileError e = owner_.out_->flush()) return e;
    done_ += bytes.size();
    owner_.written(done_);
    return kNoError;
  }

  FileError close() override {
    if (stopped()) return kErrDeviceIo;
    return owner_.out_->close();
  }

 private:
  bool stopped() {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    return owner_.stopping_;
  }

  UnpackingBehind& owner_;
  uint64_t done_ = 0;
};

namespace {

// Reads the growing file front to back through a buffer of its own.
class GrowingFile : public InputFile {
 public:
  GrowingFile(std::shared_ptr<UnpackingBehind> unpacking, int fd)
      : unpacking_(std::move(unpacking)), fd_(fd), buffer_(new char[kBufferSize]) {}
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;
  ~GrowingFile() override {
    unpacking_->stop();
    ::close(fd_);
  }

  FileError read(char* out, size_t size, size_t& got) override {
    got = 0;
    while (got < size) {
      if (pos_ == len_) {
        if (FileError e = fill()) return e;
        if (len_ == 0) break;
      }
      const size_t n = std::min(size - got, len_ - pos_);
      std::copy_n(buffer_.get() + pos_, n, out + got);
      pos_ += n;
      got += n;
    }
    return kNoError;
  }

  bool at_end() override {
    if (pos_ < len_) return false;
    // The declared size is the end however fast the member comes.
    if (offset_ >= unpacking_->size()) return true;
    return fill() != kNoError || len_ == 0;
  }

  int64_t size() override { return static_cast<int64_t>(unpacking_->size()); }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  // The next piece, waiting until it is written whole (or the member has ended).
  FileError fill() {
    pos_ = 0;
    len_ = 0;
    const uint64_t end = std::min<uint64_t>(offset_ + kBufferSize, unpacking_->size());
    if (offset_ >= end) return kNoError;
    uint64_t have = offset_;
    while (have < end) {
      const uint64_t now = unpacking_->wait_past(have);
      if (now == have) break;  // ended there
      have = now;
    }
    const size_t want = static_cast<size_t>(std::min(have, end) - offset_);
    while (len_ < want) {
      const ssize_t n =
          ::pread(fd_, buffer_.get() + len_, want - len_, static_cast<off_t>(offset_ + len_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return file_error_from_errno(errno);
      if (n == 0) return kErrDeviceIo;  // written, yet not there
      len_ += static_cast<size_t>(n);
    }
    offset_ += len_;
    return kNoError;
  }

  std::shared_ptr<UnpackingBehind> unpacking_;
  int fd_;
  std::unique_ptr<char[]> buffer_;
  uint64_t offset_ = 0;  // of the byte after the buffer's
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace

FileError UnpackingBehind::open(Files& files, const std::string& member, uint64_t size,
                                std::shared_ptr<UnpackingBehind>& out) {
  std::shared_ptr<UnpackingBehind> unpacking(new UnpackingBehind);
  unpacking->size_ = size;
  if (FileError e = files.place_output(member, unpacking->placement_, unpacking->out_)) return e;
  // A reader of its own: the file is open for writing only, and its temporary name
  // is the file layer's.
  const int fd = unpacking->out_->descriptor();
  if (fd >= 0) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    unpacking->read_fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // Its file in the making goes with it.
  if (unpacking->read_fd_ < 0) return kNoError;
  unpacking->progress_ = std::make_unique<ProgressFile>(*unpacking);
  out = std::move(unpacking);
  return kNoError;
}

UnpackingBehind::~UnpackingBehind() {
  stop();
  if (read_fd_ >= 0) ::close(read_fd_);
  if (kept_fd_ >= 0) ::close(kept_fd_);
}

bool UnpackingBehind::start(MemberWork work) {
  // The program's signals stay with the caller's thread, which looks at them.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  bool started = true;
  try {
    thread_ = std::thread([this, work = std::move(work)] { run(work); });
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

std::unique_ptr<InputFile> UnpackingBehind::reader() {
  const int fd = read_fd_;
  read_fd_ = -1;
  if (fd < 0) return nullptr;
  return std::make_unique<GrowingFile>(shared_from_this(), fd);
}

void UnpackingBehind::run(const MemberWork& work) {
  MemberOutcome outcome = work(*progress_);
  // A file not put in place goes before anyone hears the end.
  out_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ && outcome.status != 0) outcome.reason = "stopped before the end";
  if (outcome.status == 0) outcome.placed = placement_.placed;
  outcome_ = std::move(outcome);
  ended_ = true;
  grown_.notify_all();
}

void UnpackingBehind::written(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  written_ = bytes;
  grown_.notify_all();
}

uint64_t UnpackingBehind::wait_past(uint64_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (written_ <= from && !ended_) {
    // A signal cannot wake the wait; it is looked at between short ones.
    grown_.wait_for(lock, std::chrono::milliseconds(50));
    if (pending_signal() != 0) {
      lock.unlock();
      end_if_signalled();
      lock.lock();
    }
  }
  return written_;
}

MemberOutcome UnpackingBehind::finish() {
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void UnpackingBehind::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) thread_.join();
  out_.reset();
}

void UnpackingBehind::keep_descriptor(int fd) {
  if (kept_fd_ >= 0) ::close(kept_fd_);
  kept_fd_ = fd;
}

}  // namespace tl
