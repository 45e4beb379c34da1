#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/adapter_support.h"

namespace tl {

// "pkunzip [-options] ARCHIVE MEMBER": extracts the one entry whose name without
// its directory equals MEMBER without regard to case into the base directory,
// overwriting, bounded to 2 GiB (1 MiB for CONTROL.DAT), through a temporary file
// put in place once its CRC matches, so no half member is ever seen, and never past
// the size the archive declares for it nor when the disk has no room for that size.
// Stored, deflated, bzip2, LZMA and xz entries are read here; implode, shrink and
// deflate64 go to Info-ZIP unzip, bounded in time and CPU. Two entries that claim
// the member alike are refused.
// words[0] is the program word.
int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words);

// The entry name as a pattern of unzip that matches only itself.
std::string literal_unzip_pattern(std::string_view name);

// The pattern of unzip for entry `index` of names: the name taken literally, but for
// bytes past ASCII, which unzip may show in another code page, when no other entry
// fits it.
std::string unzip_pattern(const std::vector<std::string>& names, size_t index);

// The index of the entry whose name without its directory equals member without
// regard to case, an entry at the top preferred; entries named "" (skipped) and
// directories never match.
std::optional<size_t> pick_member(const std::vector<std::string>& names, std::string_view member);

// Another entry that claims member as the chosen one does (both at the top, or
// both in directories), which makes the choice a guess; nullopt when there is none.
std::optional<size_t> twin_member(const std::vector<std::string>& names, std::string_view member,
                                  size_t chosen);

}  // namespace tl
