#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tl {

// A member of a reply packet, deflated, as every reader since the DOS era
// takes it: sizes and CRC in the local header, no data descriptor, no extra field.
struct ZipMember {
  std::string name;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t size = 0;
  uint32_t local_offset = 0;  // where its local header starts in the archive
};

// The largest size a plain (not zip64) archive can record.
inline constexpr uint64_t kZipSizeLimit = 0xFFFFFFFEu;

// The local time of a modification time as DOS keeps it (1980 to 2107, in 2 s steps).
void dos_date_time(std::time_t when, uint16_t& time, uint16_t& date);

// The local header that comes before the member's compressed bytes.
std::string zip_local_header(const ZipMember& member);

// The central directory of the members, in their order, and the end record after
// it, for an archive whose central directory starts at offset.
std::string zip_central_directory(const std::vector<ZipMember>& members, uint32_t offset);

}  // namespace tl
