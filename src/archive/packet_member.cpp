/*
 * Identifies a packet by its content and routes it to a reader. packet_format reads the head and
 * the tail of the open file and lets detect_format judge them; read_packet_member then switches on
 * that result. Both return refusals as a status and a reason instead of logging them, so the
 * caller must look at failure before it uses found.
 */
#include "archive/packet_member.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "archive/adapter_support.h"
#include "archive/archive_bytes.h"
#include "archive/child_process.h"
#include "archive/libarchive_member.h"
#include "archive/tool_member.h"

namespace tl {

PacketFormat packet_format(const MemberRequest& request) {
  PacketFormat result;
  struct stat st {};
  std::string head;
  std::string tail;
  if (::fstat(request.archive_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISREG(st.st_mode) ? errno : EINVAL;
    result.failure = {kAdapterReadFailed, "cannot read " + request.packet + ": " + reason(e)};
    return result;
  }
  const int fd = request.archive_fd;
  const auto size = static_cast<uint64_t>(st.st_size);
  // A file shorter than the tail window is read whole as its own tail. The minimum also keeps size
  // - tail_size from wrapping below zero.
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(size, kFormatTailBytes));
  if (!read_bytes_at(fd, 0, kFormatHeadBytes, head) ||
      !read_bytes_at(fd, size - tail_size, tail_size, tail)) {
    result.failure = {kAdapterReadFailed, "cannot read " + request.packet + ": " + reason(errno)};
    return result;
  }
  result.found = detect_format(head, tail, size);
  const ArchiveFormat format = result.found.format;
  // Recognising that no reader applies is a failure too, with another status than a read error;
  // found keeps the format.
  if (format == ArchiveFormat::self_extracting || format == ArchiveFormat::unknown) {
    result.failure = {kAdapterNoArchive, format_refusal(format, request.packet, head)};
  }
  return result;
}

MemberOutcome read_packet_member(const MemberRequest& request, const FormatFound& found) {
  // With no default label, a compiler can warn when an enumerator has no case here.
  switch (found.format) {
    case ArchiveFormat::zip:
    case ArchiveFormat::lha:
    case ArchiveFormat::rar:
    case ArchiveFormat::seven_zip:
      return read_with_libarchive(request, found);
    case ArchiveFormat::arj:
    case ArchiveFormat::zoo:
    case ArchiveFormat::arc:
      return read_with_tool(request, found.format);
    case ArchiveFormat::self_extracting:
    case ArchiveFormat::unknown:
      // These formats fall to the refusal below the switch, which covers a caller that did not
      // stop at packet_format's failure.
      break;
  }
  return {kAdapterNoArchive, request.packet + " is not an archive this program reads"};
}

}  // namespace tl
