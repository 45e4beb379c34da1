#include "archive/libarchive_calls.h"

#include <dlfcn.h>

namespace tl {

namespace {

std::string loader_reason() {
  const char* text = ::dlerror();
  return text ? text : "unknown reason";
}

// Takes the call of that name into to; false, with the loader's reason, when the
// library lacks it.
template <typename Call>
bool take(void* library, const char* name, Call& to, std::string& failure) {
  ::dlerror();
  void* call = ::dlsym(library, name);
  if (!call) {
    failure = loader_reason();
    return false;
  }
  to = reinterpret_cast<Call>(call);
  return true;
}

bool take_all(void* library, LibarchiveCalls& c, std::string& failure) {
  return take(library, "archive_read_new", c.read_new, failure) &&
         take(library, "archive_read_free", c.read_free, failure) &&
         take(library, "archive_read_support_format_lha", c.support_lha, failure) &&
         take(library, "archive_read_support_format_rar", c.support_rar, failure) &&
         take(library, "archive_read_support_format_rar5", c.support_rar5, failure) &&
         take(library, "archive_read_support_format_7zip", c.support_7zip, failure) &&
         take(library, "archive_read_support_format_zip_seekable", c.support_zip_seekable,
              failure) &&
         take(library, "archive_read_set_read_callback", c.set_read_callback, failure) &&
         take(library, "archive_read_set_seek_callback", c.set_seek_callback, failure) &&
         take(library, "archive_read_set_skip_callback", c.set_skip_callback, failure) &&
         take(library, "archive_read_set_callback_data", c.set_callback_data, failure) &&
         take(library, "archive_read_open1", c.open1, failure) &&
         take(library, "archive_read_next_header", c.next_header, failure) &&
         take(library, "archive_read_header_position", c.header_position, failure) &&
         take(library, "archive_read_data_block", c.data_block, failure) &&
         take(library, "archive_error_string", c.error_string, failure) &&
         take(library, "archive_entry_pathname", c.entry_pathname, failure) &&
         take(library, "archive_entry_size_is_set", c.entry_size_is_set, failure) &&
         take(library, "archive_entry_size", c.entry_size, failure) &&
         take(library, "archive_entry_filetype", c.entry_filetype, failure) &&
         take(library, "archive_entry_hardlink", c.entry_hardlink, failure) &&
         take(library, "archive_entry_symlink", c.entry_symlink, failure) &&
         take(library, "archive_entry_is_encrypted", c.entry_is_encrypted, failure);
}

}  // namespace

LibarchiveLoad load_libarchive(const char* name) {
  LibarchiveLoad load;
  // Bound at once, so a library that lacks something fails here and not mid-packet;
  // kept to itself, so its names never stand in for the program's own.
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    load.failure = loader_reason();
    return load;
  }
  load.found = true;
  load.loaded = take_all(library, load.calls, load.failure);
  if (!load.loaded) ::dlclose(library);
  return load;
}

const LibarchiveLoad& libarchive() {
  static const LibarchiveLoad load = load_libarchive(kLibarchiveName);
  return load;
}

}  // namespace tl
