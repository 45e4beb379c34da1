#include "archive/archive_format.h"

#include <cstdio>

#include "archive/archive_bytes.h"

namespace tl {

namespace {

bool has_at(std::string_view bytes, size_t at, std::string_view signature) {
  return bytes.size() >= at + signature.size() && bytes.substr(at, signature.size()) == signature;
}

// The last end-of-central-directory record whose comment fits the file, searched
// from the end; npos when there is none.
size_t find_zip_end(std::string_view tail) {
  constexpr size_t kEndRecord = 22;
  if (tail.size() < kEndRecord) return std::string_view::npos;
  for (size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    if (has_at(tail, at, "PK\x05\x06") && at + kEndRecord + le16(tail, at + 20) <= tail.size()) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Where the ZIP starts: its central directory lies just before the end record, at
// the offset the record gives counted from that start. 0 when the record does not
// say (zip64) or says something impossible, which the ZIP reader then reports.
uint64_t zip_start(std::string_view tail, size_t end_at, uint64_t file_size) {
  const uint64_t end_in_file = file_size - tail.size() + end_at;
  const uint64_t directory_size = le32(tail, end_at + 12);
  const uint64_t directory_offset = le32(tail, end_at + 16);
  if (directory_offset == 0xFFFFFFFF || directory_size + directory_offset > end_in_file) return 0;
  return end_in_file - directory_size - directory_offset;
}

// LHA: "-lh?-" or "-lz?-" as the method of the first header, at offset 2.
bool is_lha(std::string_view head) {
  return head.size() >= 7 && head[2] == '-' && head[3] == 'l' &&
         (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}

// ARC and PAK: a 1A, a method byte 1 to 11, then a name of printable characters
// ended by a NUL within its 13 bytes.
bool is_arc(std::string_view head) {
  if (head.size() < 15 || head[0] != '\x1A' || head[1] < 1 || head[1] > 11) return false;
  for (size_t at = 2; at < 15; ++at) {
    const auto c = static_cast<unsigned char>(head[at]);
    if (c == 0) return at > 2;
    if (c < 0x21 || c > 0x7E) return false;
  }
  return false;
}

}  // namespace

FormatFound detect_format(std::string_view head, std::string_view tail, uint64_t file_size) {
  if (const size_t end = find_zip_end(tail); end != std::string_view::npos) {
    return {ArchiveFormat::zip, zip_start(tail, end, file_size)};
  }
  // A ZIP's first entry without an end record: a ZIP cut short, the ZIP reader's to
  // refuse as damaged.
  if (has_at(head, 0, "PK\x03\x04")) return {ArchiveFormat::zip};
  if (has_at(head, 0, "\x60\xEA")) return {ArchiveFormat::arj};
  if (is_lha(head)) return {ArchiveFormat::lha};
  if (has_at(head, 20, "\xDC\xA7\xC4\xFD")) return {ArchiveFormat::zoo};
  if (is_arc(head)) return {ArchiveFormat::arc};
  if (has_at(head, 0, "Rar!\x1A\x07")) return {ArchiveFormat::rar};
  if (has_at(head, 0, "7z\xBC\xAF\x27\x1C")) return {ArchiveFormat::seven_zip};
  if (has_at(head, 0, "MZ")) return {ArchiveFormat::self_extracting};
  return {ArchiveFormat::unknown};
}

std::string format_name(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::zip:
      return "ZIP";
    case ArchiveFormat::arj:
      return "ARJ";
    case ArchiveFormat::lha:
      return "LHA";
    case ArchiveFormat::zoo:
      return "ZOO";
    case ArchiveFormat::arc:
      return "ARC";
    case ArchiveFormat::rar:
      return "RAR";
    case ArchiveFormat::seven_zip:
      return "7z";
    case ArchiveFormat::self_extracting:
      return "self-extracting";
    case ArchiveFormat::unknown:
      break;
  }
  return "unknown";
}

std::string format_refusal(ArchiveFormat format, std::string_view packet, std::string_view head) {
  if (format == ArchiveFormat::self_extracting) {
    return std::string(packet) + " is a self-extracting program, not an archive this program reads";
  }
  if (head.empty()) return std::string(packet) + " is empty, not an archive";
  std::string start;
  for (size_t at = 0; at < head.size() && at < 8; ++at) {
    char hex[4];
    std::snprintf(hex, sizeof hex, at ? " %02X" : "%02X", static_cast<unsigned char>(head[at]));
    start += hex;
  }
  return std::string(packet) + " is not an archive this program reads; it starts with " + start;
}

}  // namespace tl
