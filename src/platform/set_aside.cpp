#include "platform/set_aside.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_io.h"

namespace tl {

namespace {

// Another process that takes the target's name again and again is no race to keep
// running.
constexpr int kMaxPlacements = 20;

// The tests' stand-in for a file system without RENAME_NOREPLACE, and the pause they
// put between its link and its unlink.
std::atomic<bool> g_link_way{false};
std::mutex g_pause_mutex;
std::function<void()> g_pause;

void pause_between_link_and_unlink() {
  std::function<void()> pause;
  {
    const std::lock_guard<std::mutex> hold(g_pause_mutex);
    pause.swap(g_pause);
  }
  if (pause) pause();
}

// A rename that never replaces: -1 with EEXIST when to exists.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (!g_link_way) {
    const int r = static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
    if (r == 0 || (errno != EINVAL && errno != ENOSYS)) return r;
  }
  // File systems without the flag: a hard link never replaces either. Between the
  // link and the unlink both names hold the file; the REP directory's lock keeps the
  // user's other runs from taking either meanwhile.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  pause_between_link_and_unlink();
  return ::unlink(from.c_str());
}

struct LockHeld {
  int fd;
  explicit LockHeld(int f) : fd(f) {}
  LockHeld(const LockHeld&) = delete;
  LockHeld& operator=(const LockHeld&) = delete;
  ~LockHeld() { ::close(fd); }
};

// The user who owns uid, by name where the system knows one.
std::string user_name(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// True when the kernel lets this user rename the entry out of dir: a sticky
// directory keeps another user's file where it is.
bool may_move(const struct stat& dir, const struct stat& entry) {
  const uid_t me = ::geteuid();
  return me == 0 || !(dir.st_mode & S_ISVTX) || entry.st_uid == me || dir.st_uid == me;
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
  // Names set aside before are counted past, however many there are.
  for (long long n = 1;; ++n) {
    const std::string aside = join_host(dir, n == 1 ? base : base + "-" + std::to_string(n));
    if (rename_no_replace(path, aside) == 0) {
      set_aside.push_back(aside);
      return kNoError;
    }
    if (errno == ENOENT) return kNoError;
    if (errno != EEXIST) return file_error_from_errno(errno);
  }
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
                            std::vector<std::string>& set_aside, std::string* refused) {
  std::vector<std::string> entries;
  if (FileError e = entries_named(dir, name, entries)) return e;
  struct stat dir_st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &dir_st) != 0) return file_error_from_errno(errno);
  // An entry that cannot be set aside is refused before any other is moved, so a
  // refusal leaves every old file where it was, whatever order the directory lists.
  for (const std::string& entry : entries) {
    struct stat st;
    const std::string path = join_host(dir, entry);
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return kErrAccess;
    if (!may_move(dir_st, st)) {
      // Another user's file in the name's place stays: a new one beside it could be
      // taken for it, or it for the new one.
      if (refused) *refused = absolute_host(path) + " (owner " + user_name(st.st_uid) + ")";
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
                              std::vector<std::string>& set_aside, std::string* refused) {
  const std::string dir = host_dir_of(target);
  const std::string name = host_name_of(target);
  // Only this user's runs can move this user's files, so a lock of the user's own
  // keeps them from setting aside or placing at once.
  int lock_fd = -1;
  if (FileError e = take_lock_file(join_host(dir, user_lock_name()), true, lock_fd)) return e;
  const LockHeld lock(lock_fd);
  for (int attempt = 0; attempt < kMaxPlacements; ++attempt) {
    if (FileError e = set_aside_entries(dir, name, set_aside, refused)) return e;
    if (rename_no_replace(temp, target) == 0) {
      sync_directory(dir);
      return kNoError;
    }
    if (errno != EEXIST) return file_error_from_errno(errno);
  }
  return kErrFileExists;
}

std::string user_lock_name() {
  return ".tarnlink-" + std::to_string(::geteuid()) + ".lock";
}

void take_link_way_for_tests(std::function<void()> pause) {
  const std::lock_guard<std::mutex> hold(g_pause_mutex);
  g_pause = std::move(pause);
  g_link_way = static_cast<bool>(g_pause);
}

}  // namespace tl
