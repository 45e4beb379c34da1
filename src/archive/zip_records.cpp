#include "archive/zip_records.h"

#include <algorithm>

namespace tl {

namespace {

// Version 2.0 (deflate), made on MS-DOS: what PKZIP 2 itself writes.
constexpr uint16_t kVersionMadeBy = 0x0014;
constexpr uint16_t kVersionNeeded = 20;
// Deflated at the highest level.
constexpr uint16_t kFlags = 0x0002;
constexpr uint16_t kDeflated = 8;
// The DOS archive attribute.
constexpr uint32_t kExternalAttributes = 0x20;

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The fields the local header and the central record share, from the version
// needed to the name's length.
void put_common(std::string& out, const ZipMember& m) {
  put16(out, kVersionNeeded);
  put16(out, kFlags);
  put16(out, kDeflated);
  put16(out, m.dos_time);
  put16(out, m.dos_date);
  put32(out, m.crc);
  put32(out, m.compressed_size);
  put32(out, m.size);
  put16(out, static_cast<uint32_t>(m.name.size()));
  put16(out, 0);  // extra field
}

}  // namespace

void dos_date_time(std::time_t when, uint16_t& time, uint16_t& date) {
  std::tm t{};
  if (!::localtime_r(&when, &t) || t.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  const int year = std::min(t.tm_year - 80, 127);
  date = static_cast<uint16_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (std::min(t.tm_sec, 59) / 2));
}

std::string zip_local_header(const ZipMember& member) {
  std::string out;
  put32(out, 0x04034b50);
  put_common(out, member);
  return out + member.name;
}

std::string zip_central_directory(const std::vector<ZipMember>& members, uint32_t offset) {
  std::string central;
  for (const ZipMember& member : members) {
    put32(central, 0x02014b50);
    put16(central, kVersionMadeBy);
    put_common(central, member);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, kExternalAttributes);
    put32(central, member.local_offset);
    central += member.name;
  }

  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);  // this disk
  put16(end, 0);  // the central directory's disk
  put16(end, static_cast<uint32_t>(members.size()));
  put16(end, static_cast<uint32_t>(members.size()));
  put32(end, static_cast<uint32_t>(central.size()));
  put32(end, offset);
  put16(end, 0);  // comment
  return central + end;
}

}  // namespace tl
