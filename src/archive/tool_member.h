#pragma once

// Members of ARJ, ZOO and ARC packets, which no library here reads, unpacked by the
// Debian tools arj and unar: no shell, standard input from /dev/null, bounded in
// time and CPU, dying with the program, their output in the log.

#include "archive/archive_format.h"
#include "archive/member_request.h"

namespace tl {

MemberOutcome read_with_tool(const MemberRequest& request, ArchiveFormat format);

}  // namespace tl
