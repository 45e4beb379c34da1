#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tl {

// The one line a run shows when an archiver failed: what could not be done (the
// files named by their absolute paths), then the reason the archiver reported and,
// when that reason reached TARNLINK.LOG, "see TARNLINK.LOG".
std::string archiver_failure_line(const std::string& what, const CommandReport& report);

// True when the archive an unpacker read (report.members) holds an entry whose
// name without its directory is `name`, in any case.
bool packet_holds_member(const CommandReport& report, std::string_view name);

}  // namespace tl
