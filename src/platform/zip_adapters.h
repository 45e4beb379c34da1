#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace tl {

// What an archiver adapter works with: the interpreter's directory, its DOS-style
// file system (for ARCHIVE and FILE words), the redirection file (-1 = none) and
// where to tell what was set aside (nullptr = nobody asks).
struct AdapterSetup {
  std::string base_dir;
  Files& files;
  int log_fd = -1;
  CommandReport* report = nullptr;
};

// Exit statuses of the adapters' own failures (an archiver's own pass through),
// numbered as Info-ZIP's where it has one.
inline constexpr int kAdapterBadData = 2;    // a damaged member or archive
inline constexpr int kAdapterNoArchive = 9;  // missing, or not a ZIP archive
inline constexpr int kAdapterBadCommand = 10;
inline constexpr int kAdapterNoMember = 11;
inline constexpr int kAdapterNothingToPack = 12;
inline constexpr int kAdapterWriteFailed = 50;
inline constexpr int kAdapterReadFailed = 74;   // the system would not let it be read
inline constexpr int kAdapterUnsupported = 81;  // a method or encryption nothing here reads

// Appends one line (CR LF) to the redirection file, when there is one.
void log_line(int log_fd, std::string_view text);

// "pkunzip [-options] ARCHIVE MEMBER": extracts the one entry whose name without
// its directory equals MEMBER without regard to case into the base directory,
// overwriting, bounded to 2 GiB (1 MiB for CONTROL.DAT), through a temporary file
// put in place once its CRC matches, so no half member is ever seen. Stored and
// deflated entries are inflated here; older methods and bzip2 go to Info-ZIP unzip.
// words[0] is the program word.
int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words);

// "pkzip [-options] ARCHIVE FILE": builds ARCHIVE from FILE alone, deflated at the
// highest level on every processor the program may use, under a temporary name put
// in place only on success.
int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words);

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

}  // namespace tl
