#pragma once

#include <string>

#include "platform/platform.h"

namespace tl {

// Keys from a descriptor that is not a terminal, one byte a key: "\n", "\r" and
// CR LF are Enter (13); NUL and the byte after it are one extended key. The second
// byte of a CR LF or of an extended key belongs to it however late it arrives.
class StreamKeys : public Keys {
 public:
  explicit StreamKeys(int fd) : fd_(fd) {}
  // Waits up to one clock tick when no byte is pending.
  std::string read_key() override;
  bool input_ended() const override { return ended_ && pos_ == buffer_.size(); }

 private:
  // Reads what is there, waiting up to wait_ms for the first byte.
  void fill(int wait_ms);
  int next_byte(int wait_ms);

  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool skip_lf_ = false;       // a CR was the last byte: an LF next is part of it
  bool scan_pending_ = false;  // a NUL was the last byte: the next is its scan code
};

}  // namespace tl
