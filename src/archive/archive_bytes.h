#pragma once

// Reading an archive's own records: little-endian numbers and bytes at an offset.

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

inline uint32_t le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

inline uint32_t le32(std::string_view b, size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// Up to n bytes of the open file from offset at (fewer at its end); false when it
// cannot be read.
bool read_bytes_at(int fd, uint64_t at, size_t n, std::string& bytes);

}  // namespace tl
