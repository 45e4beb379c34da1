#pragma once

// libarchive, loaded when a packet first needs it instead of at every start: the
// library and what it brings (ICU, libxml2, nettle and more) cost a few milliseconds
// of symbol binding that a ZIP packet never repays. Its headers give the types; the
// calls come from the loaded library, through this table.

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace tl {

// The name the library is loaded by, and the Debian package that installs it.
inline constexpr const char* kLibarchiveName = "libarchive.so.13";
inline constexpr const char* kLibarchivePackage = "libarchive13";

struct LibarchiveCalls {
  decltype(&archive_read_new) read_new = nullptr;
  decltype(&archive_read_free) read_free = nullptr;
  decltype(&archive_read_support_format_lha) support_lha = nullptr;
  decltype(&archive_read_support_format_rar) support_rar = nullptr;
  decltype(&archive_read_support_format_rar5) support_rar5 = nullptr;
  decltype(&archive_read_support_format_7zip) support_7zip = nullptr;
  decltype(&archive_read_support_format_zip_seekable) support_zip_seekable = nullptr;
  decltype(&archive_read_set_read_callback) set_read_callback = nullptr;
  decltype(&archive_read_set_seek_callback) set_seek_callback = nullptr;
  decltype(&archive_read_set_skip_callback) set_skip_callback = nullptr;
  decltype(&archive_read_set_callback_data) set_callback_data = nullptr;
  decltype(&archive_read_open1) open1 = nullptr;
  decltype(&archive_read_next_header) next_header = nullptr;
  decltype(&archive_read_header_position) header_position = nullptr;
  decltype(&archive_read_data_block) data_block = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  decltype(&archive_entry_pathname) entry_pathname = nullptr;
  decltype(&archive_entry_size_is_set) entry_size_is_set = nullptr;
  decltype(&archive_entry_size) entry_size = nullptr;
  decltype(&archive_entry_filetype) entry_filetype = nullptr;
  decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
  decltype(&archive_entry_symlink) entry_symlink = nullptr;
  decltype(&archive_entry_is_encrypted) entry_is_encrypted = nullptr;
};

// The library's calls, or why there are none.
struct LibarchiveLoad {
  LibarchiveCalls calls;
  bool loaded = false;
  bool found = false;   // the library itself was there (it may lack a call)
  std::string failure;  // the loader's reason, when not loaded
};

// Loads the library of that name and takes its calls. The library stays loaded.
LibarchiveLoad load_libarchive(const char* name);

// The process's libarchive, loaded on the first call.
const LibarchiveLoad& libarchive();

}  // namespace tl
