/*
 * Turns DOS-style paths into host paths in two steps. A path is first split into a start directory
 * and a list of names without looking any name up; the names are then either joined as typed or
 * walked one by one against the disk, an exact spelling before one that differs in case. An empty
 * host string means the process's own directory throughout, so it becomes "." only where a system
 * call needs a path.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "text/texts.h"

namespace tl {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool entry_exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.empty() ? "." : host.c_str(), &st) == 0;
}

// stat follows links, unlike entry_exists, so a link to a directory can be walked through.
bool is_directory(const std::string& host) {
  struct stat st;
  return ::stat(host.empty() ? "." : host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir whose name equals name without regard to case; the smallest
// such name when there are several, so the choice does not depend on the order
// the directory lists them in. A directory that cannot be read for want of
// descriptors sets error: the name may well be there.
bool find_without_case(const std::string& dir, const std::string& name, std::string& found,
                       FileError& error) {
  std::vector<std::string> entries;
  if (FileError e = entries_named(dir, name, entries)) {
    // Other failures to read dir count as "no such name", and the caller then decides what a
    // missing name means.
    if (e == kErrTooManyFiles) error = e;
    return false;
  }
  if (entries.empty()) return false;
  found = *std::min_element(entries.begin(), entries.end());
  return true;
}

}  // namespace

FileError entries_named(const std::string& dir, const std::string& name,
                        std::vector<std::string>& out) {
  // The unique_ptr closes the directory on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return file_error_from_errno(errno);
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view entry(e->d_name);
    if (entry != "." && entry != ".." && same_name(entry, name)) out.emplace_back(entry);
  }
  return kNoError;
}

bool holds_control_byte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool same_name(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper_az(a[i]) != upper_az(b[i])) return false;
  }
  return true;
}

std::string join_host(const std::string& host, const std::string& name) {
  if (host.empty()) return name;
  // Keeps the root from doubling its slash: "/" and "x" give "/x", not "//x".
  if (host.back() == '/') return host + name;
  return host + "/" + name;
}

std::string host_dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string host_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileError split_dos_path(const std::string& base_dir, std::string_view path, DosPath& out) {
  out = DosPath{};
  out.start = base_dir;
  if (holds_control_byte(path)) return kErrBadFileName;
  // Only a single letter before the colon is a drive: "c:\A" reads TARNLINK_DRIVE_C, while "AB:x"
  // is split as an ordinary name.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    const std::string variable = std::string("TARNLINK_DRIVE_") + upper_az(path[0]);
    const char* drive = std::getenv(variable.c_str());
    if (drive == nullptr || *drive == '\0') return kErrPathNotFound;
    if (holds_control_byte(drive)) return kErrBadFileName;
    // A drive given relative to the current directory is taken from the base one.
    out.start = (drive[0] == '/') ? std::string(drive) : join_host(base_dir, drive);
    path.remove_prefix(2);
  } else if (!path.empty() && path[0] == '/') {
    // Tested only when there is no drive, so "C:/x" starts in the drive's directory and not at the
    // host's root.
    out.start = "/";
  }
  while (!path.empty() && is_separator(path.front())) path.remove_prefix(1);
  if (path.empty()) return kNoError;
  size_t begin = 0;
  // Runs one step past the end so that the last name is closed like the others. "A\\B\" gives "A",
  // "B" and "": the second backslash finds i equal to begin and adds nothing, the end adds the
  // empty name.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      // Runs of separators count as one, but a trailing one leaves an empty last name.
      if (i > begin || i == path.size()) out.names.emplace_back(path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return kNoError;
}

std::string joined_host_path(const DosPath& path) {
  std::string host = path.start;
  for (const std::string& name : path.names) {
    if (!name.empty()) host = join_host(host, name);
  }
  return host;
}

std::string resolve_existing_part(const DosPath& path) {
  std::string host = path.start;
  bool on_disk = true;  // every name so far exists
  for (const std::string& name : path.names) {
    if (name.empty()) continue;
    std::string candidate = join_host(host, name);
    // "." and ".." are kept as typed, because entries_named leaves them out of its results.
    if (on_disk && name != "." && name != ".." && !entry_exists(candidate)) {
      std::string found;
      FileError ignored = kNoError;
      if (find_without_case(host, name, found, ignored)) {
        candidate = join_host(host, found);
      } else {
        // Nothing can exist below a missing name, so the remaining names are joined without
        // further lookups.
        on_disk = false;
      }
    }
    host = std::move(candidate);
  }
  return host;
}

// Walks the names with host holding the part resolved so far. host and exists mean something only
// when kNoError is returned, since an error can leave host partway along the path.
FileError resolve_dos_path(const DosPath& path, std::string& host, bool& exists) {
  host = path.start;
  exists = true;
  for (size_t i = 0; i < path.names.size(); ++i) {
    const std::string& name = path.names[i];
    const bool last = (i + 1 == path.names.size());
    // An empty last name, from a trailing separator, asks that what was found so far be a
    // directory.
    if (name.empty()) {
      if (!is_directory(host)) return kErrPathNotFound;
      continue;
    }
    std::string candidate = join_host(host, name);
    if (name == "." || name == ".." || entry_exists(candidate)) {
      host = std::move(candidate);
    } else {
      std::string found;
      FileError error = kNoError;
      if (find_without_case(host, name, found, error)) {
        host = join_host(host, found);
      } else if (error != kNoError) {
        // Running out of descriptors must not pass for a missing name, or a caller could create a
        // second spelling of a file that is there.
        return error;
      } else if (last) {
        // Needed when there is just one name, since path.start has not been checked until here.
        if (!is_directory(host)) return kErrPathNotFound;
        host = join_host(host, canonical_file_name(name));
        exists = false;
        return kNoError;
      } else {
        return kErrPathNotFound;
      }
    }
    if (!last && !is_directory(host)) return kErrPathNotFound;
  }
  return kNoError;
}

std::string absolute_host(const std::string& host) {
  std::error_code ignored;
  // The path need not exist. ".." is removed by text alone, without following links: "/a/b/../c"
  // becomes "/a/c". An error from absolute gives an empty string.
  return std::filesystem::absolute(host.empty() ? "." : host, ignored).lexically_normal().string();
}

}  // namespace tl
