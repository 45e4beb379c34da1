#include "archive/rar_stored_crc.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace tl {

namespace {

constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kStored = 0x30;
constexpr uint16_t kSizeFollows = 0x8000;
// Headers in front of the first member: the main header, perhaps a comment or two.
constexpr int kMaxBlocks = 64;

bool read_at(int fd, uint64_t at, std::string& bytes, size_t n) {
  bytes.assign(n, '\0');
  for (size_t got = 0; got < n;) {
    const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

uint32_t le16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t le32(const std::string& b, size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

}  // namespace

std::optional<uint32_t> rar4_stored_crc(int fd, uint64_t from) {
  std::string bytes;
  uint64_t at = from;
  if (read_at(fd, at, bytes, 7) && bytes == std::string("Rar!\x1A\x07\x00", 7)) at += 7;
  // Each block: CRC (2), type (1), flags (2), size (2), and with kSizeFollows the size
  // of the data after it (4).
  for (int block = 0; block < kMaxBlocks; ++block) {
    if (!read_at(fd, at, bytes, 11)) return std::nullopt;
    const auto type = static_cast<uint8_t>(bytes[2]);
    const uint32_t flags = le16(bytes, 3);
    const uint32_t size = le16(bytes, 5);
    if (size < 7) return std::nullopt;
    if (type == kFileHeader) {
      if (size < 32 || !read_at(fd, at, bytes, 32)) return std::nullopt;
      if (static_cast<uint8_t>(bytes[25]) != kStored) return std::nullopt;
      return le32(bytes, 16);
    }
    at += size + ((flags & kSizeFollows) ? le32(bytes, 7) : 0);
  }
  return std::nullopt;
}

}  // namespace tl
