#pragma once

// Members of LHA, RAR and 7z packets, and of a ZIP with bytes in front of it, read
// with libarchive, which checks each member's CRC.

#include <cstdint>

#include "archive/archive_format.h"
#include "archive/member_request.h"

namespace tl {

struct LibarchiveLoad;

// found.zip_offset counts for a ZIP only: the reader sees the file from there on. The
// library is loaded on the first packet that needs it.
MemberOutcome read_with_libarchive(const MemberRequest& request, const FormatFound& found);
// The same through a library loaded by the caller; one that is not loaded gives the
// line that says what installs it.
MemberOutcome read_with_libarchive(const MemberRequest& request, const FormatFound& found,
                                   const LibarchiveLoad& load);

}  // namespace tl
