#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tl {

// The host path a DOS-style path stands for, before any name is looked up:
// "\" and "/" separate names, a leading "/" is the host's root, a leading "\" the
// base directory, "X:" the directory in TARNLINK_DRIVE_X. The names are kept as
// typed; a last name of "" means the path ends in a separator.
struct DosPath {
  std::string start;  // host directory the names start from ("" = the process's own)
  std::vector<std::string> names;
};

// A path, or the drive variable it names, holding a byte 0x00-0x1F or 0x7F fails with 64:
// a NUL would end the host's name early, and a control is no part of a file name.
FileError split_dos_path(const std::string& base_dir, std::string_view path, DosPath& out);

// True when text holds a byte 0x00-0x1F or 0x7F (CP437 letters 0x80-0xFF are ordinary).
bool holds_control_byte(std::string_view text);

// The host path of the DOS path joined as typed (the fast path: tried first).
std::string joined_host_path(const DosPath& path);

// Looks every name up without regard to case (exact match first). An existing last
// name is returned as it is spelled on disk and exists is set; a missing last name
// is spelled by canonical_file_name. A missing directory on the way gives 76.
FileError resolve_dos_path(const DosPath& path, std::string& host, bool& exists);

// The host path as far as it exists, each existing name found as resolve_dos_path
// finds it, the missing rest as typed: the path a report names when a directory on
// the way is missing.
std::string resolve_existing_part(const DosPath& path);

// host + "/" + name, where host "" is the process's own directory.
std::string join_host(const std::string& host, const std::string& name);

// The directory and the last name of a host path, the inverse of join_host: the
// directory of "/x" is "/", of a bare name "".
std::string host_dir_of(const std::string& path);
std::string host_name_of(const std::string& path);

// A host path from the root, "" standing for the process's own directory.
std::string absolute_host(const std::string& host);

// The entries of the host directory dir ("" = the process's own) whose names equal
// name without regard to case, in the order the directory lists them.
FileError entries_named(const std::string& dir, const std::string& name,
                        std::vector<std::string>& out);

// True when a and b are equal with a..z and A..Z taken as the same letters.
bool same_name(std::string_view a, std::string_view b);

}  // namespace tl
