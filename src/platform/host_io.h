#pragma once

// The system calls the host's file layer repeats, each done once: whole writes,
// directory syncs, temporary names and locks that do not wait.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tl {

// Writes every byte, again after a signal interrupts; a write that makes no
// progress is an I/O error.
FileError write_all(int fd, const char* data, size_t size);
inline FileError write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size());
}

// The same at offset, leaving the descriptor's own position alone.
FileError write_all_at(int fd, const char* data, size_t size, int64_t offset);

// Makes the renames and removals in a host directory ("" = the process's own)
// durable; a failure loses nothing already written, so it is not reported.
void sync_directory(const std::string& dir);

// Makes a fresh file "<target>.tmp<pid>-<n>" beside target, never through a link,
// mode 0666 less the umask: the one form of the program's temporary names, which
// remove_stale_temporaries_in knows again. temp is its host path, fd its
// descriptor, which holds a flock on it: while it (or a duplicate of it) is open,
// no sweep removes the file.
FileError create_temporary(const std::string& target, std::string& temp, int& fd);

// True when path (not followed if a link) still names the file open on fd.
bool still_named(const std::string& path, int fd);

// An exclusive flock of fd, taken without waiting: kErrFileExists when another
// open file holds it.
FileError lock_without_waiting(int fd);

// Locks the lock file at the host path, made when missing (mode 0600, never through
// a link) and never replaced or removed, so every run locks the same inode; the name
// is checked to still hold the locked file. With wait, waits for the lock (a signal
// ends the wait); without, kErrFileExists when another holds it. kErrAccess when the
// entry there is not a regular file of this user's own. fd holds the lock.
FileError take_lock_file(const std::string& path, bool wait, int& fd);

}  // namespace tl
