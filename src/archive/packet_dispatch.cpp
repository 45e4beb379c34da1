/*
 * Handles the unpack command for packets that are not a plain ZIP. It fills one MemberRequest from
 * the command's setup, has packet_format identify the packet, and either hands it back with
 * nullopt or passes the same request on to read_packet_member. Failures leave through fail_with
 * with the command's name in front of the reason.
 */
#include "archive/packet_dispatch.h"

#include "archive/packet_member.h"
#include "platform/files.h"

namespace tl {

std::optional<int> unpack_other_format(const AdapterSetup& setup, const std::string& archive_word,
                                       const std::string& member, int packet_fd) {
  MemberRequest request;
  request.archive_fd = packet_fd;
  request.packet = archive_word;
  request.member = member;
  request.files = &setup.files;
  request.log_fd = setup.log_fd;
  // The listing lands straight in the report, so entry names can be there even when the member
  // itself is refused.
  request.listed = &setup.report.members;
  const PacketFormat format = packet_format(request);
  if (format.failure.status != 0) {
    return fail_with(setup, format.failure.status, "pkunzip: " + format.failure.reason);
  }
  // A ZIP with bytes in front of it has a nonzero offset and is therefore read here.
  if (format.found.format == ArchiveFormat::zip && format.found.zip_offset == 0) {
    return std::nullopt;
  }
  // Where the member goes is looked up before anything is unpacked.
  if (FileError e = setup.files.host_path(member, request.target_path)) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkunzip: cannot place " + member + file_error_text(e));
  }
  const MemberOutcome done = read_packet_member(request, format.found);
  if (done.status != 0) return fail_with(setup, done.status, "pkunzip: " + done.reason);
  setup.report.made = done.placed;
  log_line(setup.log_fd, "  inflating: " + canonical_file_name(member));
  return 0;
}

}  // namespace tl
