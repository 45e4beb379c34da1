#pragma once

// Takes one member out of a packet of any archive format this program reads: the
// format known by the packet's bytes, then read by the reader for it.

#include "archive/archive_format.h"
#include "archive/member_request.h"

namespace tl {

// The packet's format from its first and last bytes; a reason when it cannot be read.
struct PacketFormat {
  FormatFound found;
  MemberOutcome failure;
};
PacketFormat packet_format(const MemberRequest& request);

// The member, read by the reader of the format found (a ZIP through libarchive from
// its offset on; one at the file's start is the ZIP reader's, with its own methods).
MemberOutcome read_packet_member(const MemberRequest& request, const FormatFound& found);

}  // namespace tl
