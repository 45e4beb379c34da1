/*
 * Holds the rules the file operations share: how a host errno becomes a number of the program's
 * error table, which ids may become part of a file name, and how the program's own files are
 * spelled. Name checks rely on the byte and case tests of dos_path.cpp, so both apply the same
 * rules.
 */
#include "platform/files.h"

#include <array>
#include <cerrno>

#include "platform/dos_path.h"

namespace tl {

FileError file_error_from_errno(int errno_value) {
  switch (errno_value) {
    case 0:
      return kNoError;
    case ENOENT:
      return kErrFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kErrPermission;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EIO:
    case ENXIO:
    case ENODEV:
      return kErrDeviceIo;
    case ENOMEM:
      return kErrOutOfMemory;
    case ETIMEDOUT:
      return kErrDeviceTimeout;
    case EBADF:
      return kErrFileNotOpen;
    case ENAMETOOLONG:
      return kErrBadFileName;
    case EEXIST:
      return kErrFileExists;
    case ENOTDIR:
    case ELOOP:
      return kErrPathNotFound;
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case EXDEV:
      return kErrAccess;
    // An errno not listed above is reported as a device error, so an unknown failure never reads
    // as success.
    default:
      return kErrDeviceIo;
  }
}

// The default for an output that does not override it: rewriting earlier bytes fails with 57.
FileError OutputFile::write_at(int64_t, std::string_view) {
  return kErrDeviceIo;
}

bool is_safe_file_id(std::string_view id) {
  // The longest name made from an id, "<id>.DUP.tmp<pid>-<n>", must still be a file
  // name (255 bytes): a longer id made the REP packet but could not save the history.
  constexpr size_t kMaxIdLength = 200;
  // 200 bytes and the 8 of ".DUP.tmp" leave 47 of the 255 for the pid, the dash and the number.
  if (id.size() > kMaxIdLength) return false;
  // front() needs a non-empty id; an empty one passes every test here.
  if (!id.empty() && id.front() == '-') return false;
  if (id.find("..") != std::string_view::npos) return false;
  if (holds_control_byte(id)) return false;
  for (const char c : id) {
    if (c == '\\' || c == '/' || c == ':' || c == ' ' || c == '*' || c == '?' || c == '[') {
      return false;
    }
  }
  return true;
}

std::string canonical_file_name(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kOwnNames = {
      "TARNLINK.DAT", "TARNLINK.LOG", "TARNLINK.BUF", "MESSAGES.DAT", "CONTROL.DAT"};
  // "messages.dat" becomes "MESSAGES.DAT"; a name not in the list keeps its typed case.
  for (const std::string_view own : kOwnNames) {
    if (same_name(name, own)) return std::string(own);
  }
  return std::string(name);
}

}  // namespace tl
