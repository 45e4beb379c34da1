#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tl {

// Mail is never destroyed: a packet or reply message file in the way is renamed
// aside within its directory, never deleted and never renamed over another file.

// Renames every regular file of dir whose name equals name without regard to case
// to "<its name>.YYYYMMDD-HHMMSS" (its modification time, local), adding "-2", "-3"
// ... past every name taken; the new host paths are appended to set_aside. A
// symbolic link in that place is removed as itself (it holds no mail); any other kind
// of entry, or another user's file this user may not move, is refused with 75 and
// nothing is moved (refused, when given, then names the file and its owner).
FileError set_aside_entries(const std::string& dir, const std::string& name,
                            std::vector<std::string>& set_aside, std::string* refused = nullptr);

// Puts the finished file temp in place as target: sets aside what is in target's
// place (in any case), then renames temp to target without replacing anything,
// again when another file turned up meanwhile. Both are done holding the user's own
// lock file in target's directory (user_lock_name), so two runs of the user that
// share the directory never take each other's files.
FileError place_setting_aside(const std::string& temp, const std::string& target,
                              std::vector<std::string>& set_aside, std::string* refused = nullptr);

// The name of the user's lock file in a directory packets are placed in:
// ".tarnlink-<uid>.lock".
std::string user_lock_name();

// For tests: every rename that must not replace takes the way of a file system
// without RENAME_NOREPLACE (a link, then an unlink), and pause runs once between the
// first such link and its unlink; an empty pause ends this.
void take_link_way_for_tests(std::function<void()> pause);

// The name a file set aside at this modification time gets before any "-2".
std::string set_aside_name(const std::string& name, long long mtime_seconds);

}  // namespace tl
