#include "archive/rar_stored_crc.h"

#include <string>

#include "archive/archive_bytes.h"

namespace tl {

namespace {

constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kStored = 0x30;
constexpr uint16_t kSizeFollows = 0x8000;
// Headers in front of the first member: the main header, perhaps a comment or two.
constexpr int kMaxBlocks = 64;

// All n bytes at offset at.
bool read_whole(int fd, uint64_t at, size_t n, std::string& bytes) {
  return read_bytes_at(fd, at, n, bytes) && bytes.size() == n;
}

}  // namespace

std::optional<uint32_t> rar4_stored_crc(int fd, uint64_t from) {
  std::string bytes;
  uint64_t at = from;
  if (read_whole(fd, at, 7, bytes) && bytes == std::string("Rar!\x1A\x07\x00", 7)) at += 7;
  // Each block: CRC (2), type (1), flags (2), size (2), and with kSizeFollows the size
  // of the data after it (4).
  for (int block = 0; block < kMaxBlocks; ++block) {
    if (!read_whole(fd, at, 11, bytes)) return std::nullopt;
    const auto type = static_cast<uint8_t>(bytes[2]);
    const uint32_t flags = le16(bytes, 3);
    const uint32_t size = le16(bytes, 5);
    if (size < 7) return std::nullopt;
    if (type == kFileHeader) {
      if (size < 32 || !read_whole(fd, at, 32, bytes)) return std::nullopt;
      if (static_cast<uint8_t>(bytes[25]) != kStored) return std::nullopt;
      return le32(bytes, 16);
    }
    at += size + ((flags & kSizeFollows) ? le32(bytes, 7) : 0);
  }
  return std::nullopt;
}

}  // namespace tl
