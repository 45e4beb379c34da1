#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace tl {

// Mail is never destroyed: a packet or reply message file in the way is renamed
// aside within its directory, never deleted and never renamed over another file.

// Renames every regular file of dir whose name equals name without regard to case
// to "<its name>.YYYYMMDD-HHMMSS" (its modification time, local), adding "-2", "-3"
// ... on a clash; the new host paths are appended to set_aside. A symbolic link in
// that place is removed as itself (it holds no mail); any other kind of entry is
// refused with 75 and left alone.
FileError set_aside_entries(const std::string& dir, const std::string& name,
                            std::vector<std::string>& set_aside);

// Puts the finished file temp in place as target: sets aside what is in target's
// place (in any case), then renames temp to target without replacing anything,
// again when another file turned up meanwhile.
FileError place_setting_aside(const std::string& temp, const std::string& target,
                              std::vector<std::string>& set_aside);

// The name a file set aside at this modification time gets before any "-2".
std::string set_aside_name(const std::string& name, long long mtime_seconds);

}  // namespace tl
