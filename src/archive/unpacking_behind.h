#pragma once

// A member unpacked on a thread of its own into its file in the making, while the
// run reads that file as it grows: a read waits for the bytes it asks for or for the
// unpacking's end, never taking a gap for the end. The file stays on disk, so memory
// does not grow with the member.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "archive/member_request.h"
#include "platform/files.h"

namespace tl {

// Writes the member into out and closes it (which puts it in place) when it is
// whole; says how it ended (status 0: in place). Runs on the unpacking's thread: it
// must not end the program, and a write fails once the unpacking is stopped.
using MemberWork = std::function<MemberOutcome(OutputFile& out)>;

class UnpackingBehind : public std::enable_shared_from_this<UnpackingBehind> {
 public:
  // Makes the member's file through files, a scratch file put in place on close,
  // with a descriptor of its own to read it back by; size is the member's declared
  // size. out stays empty when the file cannot be read back while it is written.
  static FileError open(Files& files, const std::string& member, uint64_t size,
                        std::shared_ptr<UnpackingBehind>& out);
  UnpackingBehind(const UnpackingBehind&) = delete;
  UnpackingBehind& operator=(const UnpackingBehind&) = delete;
  ~UnpackingBehind();

  // Runs work on a thread that leaves the program's signals to the caller's; false
  // when no thread can be had (nothing was done: the caller unpacks it itself).
  bool start(MemberWork work);
  // The file as it grows, read through its own descriptor; once only (nullptr after).
  // Dropping it stops the unpacking.
  std::unique_ptr<InputFile> reader();
  // Waits for the work's end and gives its outcome.
  MemberOutcome finish();
  // Stops the work and waits for it; a file not yet in place goes.
  void stop();

  uint64_t size() const { return size_; }
  // The host path the member takes once whole.
  const std::string& target() const { return placement_.placed; }
  // A descriptor the caller keeps open with the unpacking (-1 = none), closed with it.
  void keep_descriptor(int fd);
  int kept_descriptor() const { return kept_fd_; }

  // Bytes written so far once more than from are, or the unpacking has ended; a
  // signal ends the wait, and the program.
  uint64_t wait_past(uint64_t from);

 private:
  class ProgressFile;
  UnpackingBehind() = default;
  void run(const MemberWork& work);
  void written(uint64_t bytes);

  Placement placement_;  // outlives out_
  std::unique_ptr<OutputFile> out_;
  std::unique_ptr<ProgressFile> progress_;
  uint64_t size_ = 0;
  int read_fd_ = -1;
  int kept_fd_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable grown_;
  uint64_t written_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  MemberOutcome outcome_;
};

}  // namespace tl
