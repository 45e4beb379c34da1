#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/adapter_support.h"
#include "archive/unpacking_behind.h"

namespace tl {

// "pkunzip [-options] ARCHIVE MEMBER": extracts the one entry whose name without
// its directory equals MEMBER without regard to case into the base directory,
// overwriting, within the rules every packet reader keeps (member_rules.h: one entry
// of the name, its declared size within the member's bound and the free space, never
// more than declared), through a temporary file put in place once its CRC matches, so
// no half member is ever seen. Stored, deflated and bzip2 entries are read through
// libzip, LZMA and xz ones through libarchive; implode, shrink and deflate64 go to
// Info-ZIP unzip, bounded in time and CPU.
// words[0] is the program word. With behind, a member libzip reads whose size the
// archive declares goes on being unpacked after the command returns 0, into
// *behind, its CRC and size judged at its end; anything else is unpacked whole first.
int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words,
                std::shared_ptr<UnpackingBehind>* behind = nullptr);

// The entry name as a pattern of unzip that matches only itself.
std::string literal_unzip_pattern(std::string_view name);

// The pattern of unzip for entry `index` of names: the name taken literally, but for
// bytes past ASCII, which unzip may show in another code page, when no other entry
// fits it.
std::string unzip_pattern(const std::vector<std::string>& names, size_t index);

}  // namespace tl
