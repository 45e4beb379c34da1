#include "platform/stream_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace tl {

namespace {

constexpr int kTickMs = static_cast<int>(1000 / kTicksPerSecond + 1);

std::string extended_key(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

}  // namespace

void StreamKeys::fill(int wait_ms) {
  if (ended_) {
    // No more input: still wait the tick, so a polling loop does not spin.
    if (wait_ms > 0) ::poll(nullptr, 0, wait_ms);
    return;
  }
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready <= 0) return;
  if (p.revents & POLLNVAL) {
    ended_ = true;
    return;
  }
  char chunk[4096];
  const ssize_t n = ::read(fd_, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ended_ = true;
    return;
  }
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
}

int StreamKeys::next_byte(int wait_ms) {
  if (pos_ == buffer_.size()) fill(wait_ms);
  if (pos_ == buffer_.size()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

std::string StreamKeys::read_key() {
  end_if_signalled();
  // A CR LF and a NUL with its scan code are one key each however late their second
  // byte comes: only the next byte says.
  if (scan_pending_) {
    const int scan = next_byte(kTickMs);
    if (scan < 0) return "";
    scan_pending_ = false;
    return extended_key(scan);
  }
  int byte = next_byte(kTickMs);
  if (byte < 0) return "";
  if (byte == '\n' && skip_lf_) {
    skip_lf_ = false;
    byte = next_byte(0);
    if (byte < 0) return "";
  }
  skip_lf_ = false;
  if (byte == '\r' || byte == '\n') {
    skip_lf_ = (byte == '\r');
    return "\r";
  }
  if (byte == 0) {
    const int scan = next_byte(kTickMs);
    if (scan >= 0) return extended_key(scan);
    scan_pending_ = true;
    return "";
  }
  return std::string(1, static_cast<char>(byte));
}

}  // namespace tl
