#include "archive/arj_listing.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace tl {

namespace {

constexpr size_t kMaxBasicHeader = 2600;
constexpr uint8_t kGarbled = 0x01;  // encrypted
constexpr uint8_t kBinary = 0;
constexpr uint8_t kText = 1;

uint32_t le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t le32(std::string_view b, size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

uint32_t crc_of(std::string_view b) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}

// Up to n bytes at offset at; fewer at the end of the file.
std::string read_at(int fd, uint64_t at, size_t n) {
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

struct Header {
  std::string basic;  // the basic header, CRC checked
  uint64_t next = 0;  // where what follows it starts
};

// The header at `at`: 60 EA, its size, the bytes, their CRC, then extended headers
// (a size and a CRC each) up to a size of 0. An empty basic header ends the archive.
std::optional<Header> read_header(int fd, uint64_t at) {
  const std::string start = read_at(fd, at, 4);
  if (start.size() < 4 || le16(start, 0) != 0xEA60) return std::nullopt;
  const size_t size = le16(start, 2);
  if (size == 0) return Header{{}, at + 4};
  if (size > kMaxBasicHeader) return std::nullopt;
  const std::string rest = read_at(fd, at + 4, size + 4);
  if (rest.size() < size + 4) return std::nullopt;
  Header header{rest.substr(0, size), at + 4 + size + 4};
  if (crc_of(header.basic) != le32(rest, size)) return std::nullopt;
  for (;;) {
    const std::string extended = read_at(fd, header.next, 2);
    if (extended.size() < 2) return std::nullopt;
    header.next += 2;
    if (le16(extended, 0) == 0) return header;
    header.next += le16(extended, 0) + 4;
  }
}

// A file header's entry; its first bytes are fixed, then the name ended by a NUL.
std::optional<ListedEntry> entry_of(std::string_view basic, uint64_t index) {
  const size_t first = basic.empty() ? 0 : static_cast<uint8_t>(basic[0]);
  if (first < 30 || first > basic.size()) return std::nullopt;
  const size_t end = basic.find('\0', first);
  if (end == std::string_view::npos) return std::nullopt;
  ListedEntry e;
  e.name = std::string(basic.substr(first, end - first));
  const auto type = static_cast<uint8_t>(basic[6]);
  e.plain_file = type == kBinary || type == kText;
  e.encrypted = static_cast<uint8_t>(basic[4]) & kGarbled;
  e.size = le32(basic, 16);
  e.index = index;
  return e;
}

}  // namespace

std::optional<std::vector<ListedEntry>> list_arj(int fd) {
  // The main header first, then one header and its data per file.
  std::optional<Header> header = read_header(fd, 0);
  if (!header || header->basic.empty()) return std::nullopt;
  std::vector<ListedEntry> entries;
  for (uint64_t at = header->next;;) {
    header = read_header(fd, at);
    if (!header) return std::nullopt;
    if (header->basic.empty()) return entries;
    std::optional<ListedEntry> entry = entry_of(header->basic, entries.size());
    if (!entry) return std::nullopt;
    at = header->next + le32(header->basic, 12);
    entries.push_back(std::move(*entry));
  }
}

}  // namespace tl
