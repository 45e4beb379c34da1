#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tl {

// How reading a member ended: status 0, or an adapter status and why.
struct MemberOutcome {
  int status = 0;
  std::string why;
};

// Takes each piece of a member as it is read; a nonzero status stops the reading.
using MemberSink = std::function<MemberOutcome(std::string_view)>;

// Reads the entry stored as `stored` of the ZIP archive open on fd with libarchive's
// ZIP reader (the LZMA and xz methods), which checks the CRC, handing its bytes to
// sink. label names the member in the reasons ("MESSAGES.DAT in host.qwk").
MemberOutcome read_member_with_libarchive(int fd, std::string_view stored, const std::string& label,
                                          const MemberSink& sink);

}  // namespace tl
