// The LZMA and xz members of a ZIP archive: libzip reads neither, libarchive's
// ZIP reader reads both.

#include "archive/libarchive_member.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <string>

#include "archive/adapter_support.h"
#include "platform/signals.h"

namespace tl {

namespace {

struct Reader {
  archive* a = archive_read_new();
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (a) archive_read_free(a);
  }
};

std::string why_of(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

MemberOutcome copy_data(archive* a, const std::string& label, const MemberSink& sink) {
  std::string buffer(size_t{1} << 16, '\0');
  for (;;) {
    // A signal ends the run here too; the temporary file goes as the run unwinds.
    end_if_signalled();
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) return {kAdapterBadData, "damaged member " + label + ": " + why_of(a)};
    if (n == 0) return {};
    MemberOutcome piece = sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
    if (piece.status != 0) return piece;
  }
}

}  // namespace

MemberOutcome read_member_with_libarchive(int fd, std::string_view stored, const std::string& label,
                                          const MemberSink& sink) {
  Reader reader;
  if (!reader.a) return {kAdapterReadFailed, "not enough memory to read " + label};
  archive_read_support_format_zip_seekable(reader.a);
  if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(reader.a, fd, 1 << 16) != ARCHIVE_OK) {
    return {kAdapterBadData, "cannot read " + label + ": " + why_of(reader.a)};
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      return {kAdapterBadData, "damaged member " + label + ": " + why_of(reader.a)};
    }
    const char* name = archive_entry_pathname(entry);
    if (name && stored == name) return copy_data(reader.a, label, sink);
  }
  return {kAdapterBadData, "damaged member " + label + ": its entry cannot be read"};
}

}  // namespace tl
