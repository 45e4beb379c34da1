/*
 * Fills a table of libarchive function pointers from a library loaded at run time, so its callers
 * reach libarchive through the table. The load either yields every call or counts as failed, with
 * the library unloaded again and the reason kept. One shared result serves the whole process; a
 * load by another name gives its own separate result.
 */
#include "archive/libarchive_calls.h"

#include "platform/loaded_library.h"

namespace tl {

namespace {

// The && chain stops at the first call that cannot be had, leaving the later fields null. A field
// added to the table needs its line here, or it stays null although loaded is true.
bool take_all(void* library, LibarchiveCalls& c, std::string& failure) {
  return take_symbol(library, "archive_read_new", c.read_new, failure) &&
         take_symbol(library, "archive_read_free", c.read_free, failure) &&
         take_symbol(library, "archive_read_support_format_lha", c.support_lha, failure) &&
         take_symbol(library, "archive_read_support_format_rar", c.support_rar, failure) &&
         take_symbol(library, "archive_read_support_format_rar5", c.support_rar5, failure) &&
         take_symbol(library, "archive_read_support_format_7zip", c.support_7zip, failure) &&
         take_symbol(library, "archive_read_support_format_zip_seekable", c.support_zip_seekable,
                     failure) &&
         take_symbol(library, "archive_read_set_read_callback", c.set_read_callback, failure) &&
         take_symbol(library, "archive_read_set_seek_callback", c.set_seek_callback, failure) &&
         take_symbol(library, "archive_read_set_skip_callback", c.set_skip_callback, failure) &&
         take_symbol(library, "archive_read_set_callback_data", c.set_callback_data, failure) &&
         take_symbol(library, "archive_read_open1", c.open1, failure) &&
         take_symbol(library, "archive_read_next_header", c.next_header, failure) &&
         take_symbol(library, "archive_read_header_position", c.header_position, failure) &&
         take_symbol(library, "archive_read_data_block", c.data_block, failure) &&
         take_symbol(library, "archive_error_string", c.error_string, failure) &&
         take_symbol(library, "archive_entry_pathname", c.entry_pathname, failure) &&
         take_symbol(library, "archive_entry_size_is_set", c.entry_size_is_set, failure) &&
         take_symbol(library, "archive_entry_size", c.entry_size, failure) &&
         take_symbol(library, "archive_entry_filetype", c.entry_filetype, failure) &&
         take_symbol(library, "archive_entry_hardlink", c.entry_hardlink, failure) &&
         take_symbol(library, "archive_entry_symlink", c.entry_symlink, failure) &&
         take_symbol(library, "archive_entry_is_encrypted", c.entry_is_encrypted, failure);
}

}  // namespace

LibarchiveLoad load_libarchive(const char* name) {
  LibarchiveLoad load;
  void* library = load_library(name, load.failure);
  if (!library) return load;
  // Set before the calls are taken, so read_with_libarchive can tell a library lacking a call from
  // a missing one.
  load.found = true;
  load.loaded = take_all(library, load.calls, load.failure);
  // Pointers taken before the failing one stay in calls, so calls may be used only when loaded is
  // true.
  if (!load.loaded) unload_library(library);
  return load;
}

const LibarchiveLoad& libarchive() {
  // Initialized once, even with several threads calling; a failure is kept too and not tried
  // again.
  static const LibarchiveLoad load = load_libarchive(kLibarchiveName);
  return load;
}

}  // namespace tl
