/*
 * Loops over pread, which leaves the descriptor's own offset alone; callers must check the length
 * of bytes, since an early end still returns true.
 */
#include "archive/archive_bytes.h"

#include <unistd.h>

#include <cerrno>

namespace tl {

bool read_bytes_at(int fd, uint64_t at, size_t n, std::string& bytes) {
  bytes.assign(n, '\0');
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  bytes.resize(got);
  return true;
}

}  // namespace tl
