#pragma once

// Which archive format a packet is, known by its bytes and never by its name.

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

enum class ArchiveFormat { zip, arj, lha, zoo, arc, rar, seven_zip, self_extracting, unknown };

struct FormatFound {
  ArchiveFormat format = ArchiveFormat::unknown;
  // A ZIP's own start in the file: the bytes in front of it (a stub, a transfer header).
  uint64_t zip_offset = 0;
};

// How many bytes of the file's start and end detect_format looks at.
inline constexpr size_t kFormatHeadBytes = 64;
inline constexpr size_t kFormatTailBytes = size_t{64} << 10;

// head: the file's first bytes; tail: its last bytes (the whole file when shorter);
// file_size: its length. A ZIP end record found from the end comes first, so a
// self-extracting ZIP reads as a ZIP with bytes in front.
FormatFound detect_format(std::string_view head, std::string_view tail, uint64_t file_size);

// The format as lines name it: "ARJ", "LHA", "7z" ...
std::string format_name(ArchiveFormat format);

// The one line for a packet no reader here takes (self-extracting or unknown), e.g.
// "X.QWK is not an archive this program reads; it starts with 4D 5A ...".
std::string format_refusal(ArchiveFormat format, std::string_view packet, std::string_view head);

}  // namespace tl
