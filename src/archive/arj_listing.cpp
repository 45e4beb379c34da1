#include "archive/arj_listing.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "archive/archive_bytes.h"

namespace tl {

namespace {

constexpr size_t kMaxBasicHeader = 2600;
constexpr uint8_t kGarbled = 0x01;  // encrypted
constexpr uint8_t kBinary = 0;
constexpr uint8_t kText = 1;

uint32_t crc_of(std::string_view b) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}

struct Header {
  std::string basic;  // the basic header, CRC checked
  uint64_t next = 0;  // where what follows it starts
};

// The header at `at`: 60 EA, its size, the bytes, their CRC, then extended headers
// (a size and a CRC each) up to a size of 0. An empty basic header ends the archive.
std::optional<Header> read_header(int fd, uint64_t at) {
  std::string start;
  if (!read_bytes_at(fd, at, 4, start) || start.size() < 4 || le16(start, 0) != 0xEA60)
    return std::nullopt;
  const size_t size = le16(start, 2);
  if (size == 0) return Header{{}, at + 4};
  if (size > kMaxBasicHeader) return std::nullopt;
  std::string rest;
  if (!read_bytes_at(fd, at + 4, size + 4, rest) || rest.size() < size + 4) return std::nullopt;
  Header header{rest.substr(0, size), at + 4 + size + 4};
  if (crc_of(header.basic) != le32(rest, size)) return std::nullopt;
  for (;;) {
    std::string extended;
    if (!read_bytes_at(fd, header.next, 2, extended) || extended.size() < 2) return std::nullopt;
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
