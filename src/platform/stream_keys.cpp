#include "platform/stream_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace tl {

namespace {

constexpr int kTickMs = static_cast<int>(1000 / kTicksPerSecond + 1);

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
  int byte = next_byte(kTickMs);
  // The LF of a CR LF is dropped however late it comes: only the next byte says.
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
    // The scan code follows at once from any sensible writer; wait a tick for it.
    const int scan = next_byte(kTickMs);
    std::string key(1, '\0');
    if (scan >= 0) key += static_cast<char>(scan);
    return key;
  }
  return std::string(1, static_cast<char>(byte));
}

}  // namespace tl
