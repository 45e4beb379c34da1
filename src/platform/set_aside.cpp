#include "platform/set_aside.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos_path.h"
#include "platform/host_io.h"

namespace tl {

namespace {

// Enough for any real clash; a directory full of the same second's names is no place
// to keep going.
constexpr int kMaxSuffix = 1000;
constexpr int kMaxPlacements = 20;

// A rename that never replaces: -1 with EEXIST when to exists.
int rename_no_replace(const std::string& from, const std::string& to) {
  int r = static_cast<int>(
      ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
  if (r == 0 || (errno != EINVAL && errno != ENOSYS)) return r;
  // File systems without the flag: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  return ::unlink(from.c_str());
}

FileError set_aside_one(const std::string& dir, const std::string& entry,
                        std::vector<std::string>& set_aside) {
  const std::string path = join_host(dir, entry);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // Gone meanwhile: nothing left to keep.
    return errno == ENOENT ? kNoError : file_error_from_errno(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return file_error_from_errno(errno);
    return kNoError;
  }
  if (!S_ISREG(st.st_mode)) return kErrAccess;
  const std::string base = set_aside_name(entry, st.st_mtime);
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const std::string aside = join_host(dir, n == 1 ? base : base + "-" + std::to_string(n));
    if (rename_no_replace(path, aside) == 0) {
      set_aside.push_back(aside);
      return kNoError;
    }
    if (errno == ENOENT) return kNoError;
    if (errno != EEXIST) return file_error_from_errno(errno);
  }
  return kErrFileExists;
}

}  // namespace

std::string set_aside_name(const std::string& name, long long mtime_seconds) {
  const std::time_t t = static_cast<std::time_t>(mtime_seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return name + "." + stamp;
}

FileError set_aside_entries(const std::string& dir, const std::string& name,
                            std::vector<std::string>& set_aside) {
  std::vector<std::string> entries;
  if (FileError e = entries_named(dir, name, entries)) return e;
  // An entry that cannot be set aside is refused before any other is moved, so a
  // refusal leaves every old file where it was, whatever order the directory lists.
  for (const std::string& entry : entries) {
    struct stat st;
    if (::lstat(join_host(dir, entry).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
      return kErrAccess;
    }
  }
  const size_t before = set_aside.size();
  for (const std::string& entry : entries) {
    if (FileError e = set_aside_one(dir, entry, set_aside)) return e;
  }
  if (set_aside.size() != before) sync_directory(dir);
  return kNoError;
}

FileError place_setting_aside(const std::string& temp, const std::string& target,
                              std::vector<std::string>& set_aside) {
  const std::string dir = host_dir_of(target);
  const std::string name = host_name_of(target);
  for (int attempt = 0; attempt < kMaxPlacements; ++attempt) {
    if (FileError e = set_aside_entries(dir, name, set_aside)) return e;
    if (rename_no_replace(temp, target) == 0) {
      sync_directory(dir);
      return kNoError;
    }
    if (errno != EEXIST) return file_error_from_errno(errno);
  }
  return kErrFileExists;
}

}  // namespace tl
