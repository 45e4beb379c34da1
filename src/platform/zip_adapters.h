#pragma once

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

// Exit statuses of the adapters' own failures (the archivers' own pass through).
inline constexpr int kAdapterBadCommand = 10;
inline constexpr int kAdapterNoArchive = 9;
inline constexpr int kAdapterNoMember = 11;
inline constexpr int kAdapterNothingToPack = 12;
inline constexpr int kAdapterWriteFailed = 50;

// Appends one line (CR LF) to the redirection file, when there is one.
void log_line(int log_fd, std::string_view text);

// "pkunzip [-options] ARCHIVE MEMBER": extracts the one entry whose name without
// its directory equals MEMBER without regard to case into the base directory,
// overwriting, bounded to 2 GiB, through a temporary file so no half member is
// ever seen. words[0] is the program word.
int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words);

// "pkzip [-options] ARCHIVE FILE": builds ARCHIVE from FILE alone at the highest
// compression, under a temporary name renamed into place only on success.
int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words);

// The entry name as a pattern of unzip that matches only itself.
std::string literal_unzip_pattern(std::string_view name);

// The entry of a member listing (one name a line) whose name without its
// directory equals member without regard to case; "" when there is none.
std::string pick_member(std::string_view listing, std::string_view member);

}  // namespace tl
