#include "archive/libarchive_member.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "archive/libarchive_calls.h"
#include "archive/member_rules.h"
#include "archive/rar_stored_crc.h"

namespace tl {

namespace {

// The packet from one offset to its end, as libarchive's reader sees it: it can seek,
// so a ZIP is read from its central directory, and the packet is only ever read.
struct Window {
  int fd = -1;
  int64_t start = 0;
  int64_t size = 0;
  int64_t at = 0;
  std::vector<char> buffer = std::vector<char>(size_t{1} << 16);
};

la_ssize_t window_read(archive*, void* data, const void** out) {
  auto& w = *static_cast<Window*>(data);
  for (;;) {
    const ssize_t n = ::pread(w.fd, w.buffer.data(), w.buffer.size(), w.start + w.at);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) w.at += n;
    *out = w.buffer.data();
    return n;
  }
}

la_int64_t window_seek(archive*, void* data, la_int64_t offset, int whence) {
  auto& w = *static_cast<Window*>(data);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w.at : w.size;
  const int64_t to = base + offset;
  if (to < 0) return ARCHIVE_FATAL;
  w.at = to;
  return to;
}

la_int64_t window_skip(archive* a, void* data, la_int64_t request) {
  auto& w = *static_cast<Window*>(data);
  const int64_t from = w.at;
  return window_seek(a, data, request, SEEK_CUR) < 0 ? 0 : w.at - from;
}

struct Reader {
  const LibarchiveCalls& la;
  archive* a = la.read_new();
  explicit Reader(const LibarchiveCalls& calls) : la(calls) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (a) la.read_free(a);
  }
};

void support(Reader& reader, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::lha:
      reader.la.support_lha(reader.a);
      break;
    case ArchiveFormat::rar:
      reader.la.support_rar(reader.a);
      reader.la.support_rar5(reader.a);
      break;
    case ArchiveFormat::seven_zip:
      reader.la.support_7zip(reader.a);
      break;
    default:
      reader.la.support_zip_seekable(reader.a);
      break;
  }
}

// "X.QWK is a damaged 7z archive", with libarchive's reason where it gives one.
MemberOutcome damaged_archive(const MemberRequest& request, ArchiveFormat format,
                              const std::string& reason_text) {
  return {kAdapterBadData, request.packet + " is a damaged " + format_name(format) + " archive" +
                               (reason_text.empty() ? "" : ": " + reason_text)};
}

std::string reason_of(const Reader& reader) {
  const char* text = reader.a ? reader.la.error_string(reader.a) : nullptr;
  return text ? printable(text) : "";
}

// Opens the packet's reader from the start of its archive.
bool open_reader(Reader& reader, Window& window, ArchiveFormat format) {
  window.at = 0;
  if (!reader.a) return false;
  support(reader, format);
  reader.la.set_read_callback(reader.a, window_read);
  reader.la.set_seek_callback(reader.a, window_seek);
  reader.la.set_skip_callback(reader.a, window_skip);
  reader.la.set_callback_data(reader.a, &window);
  return reader.la.open1(reader.a) == ARCHIVE_OK;
}

ListedEntry listed(const LibarchiveCalls& la, archive_entry* entry, uint64_t index) {
  ListedEntry e;
  const char* name = la.entry_pathname(entry);
  e.name = name ? name : "";
  e.size_known = la.entry_size_is_set(entry);
  e.size = e.size_known ? static_cast<uint64_t>(la.entry_size(entry)) : 0;
  e.plain_file =
      la.entry_filetype(entry) == AE_IFREG && !la.entry_hardlink(entry) && !la.entry_symlink(entry);
  e.encrypted = la.entry_is_encrypted(entry);
  e.index = index;
  return e;
}

struct Listing {
  std::vector<ListedEntry> entries;
  bool damaged = false;  // the listing stopped early
  std::string damage;    // and libarchive's reason
};

Listing list_entries(Reader& reader) {
  Listing listing;
  archive_entry* entry = nullptr;
  for (uint64_t index = 0;; ++index) {
    const int r = reader.la.next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) return listing;
    if (r < ARCHIVE_WARN) {
      listing.damaged = true;
      listing.damage = reason_of(reader);
      return listing;
    }
    listing.entries.push_back(listed(reader.la, entry, index));
  }
}

// Moves the reader to the entry of that number.
bool seek_entry(Reader& reader, uint64_t index) {
  archive_entry* entry = nullptr;
  for (uint64_t at = 0; at <= index; ++at) {
    if (reader.la.next_header(reader.a, &entry) < ARCHIVE_WARN) return false;
  }
  return true;
}

MemberOutcome damaged_member(const MemberRequest& request, const std::string& text) {
  return {kAdapterBadData, "damaged member " + request.member + " in " + request.packet +
                               (text.empty() ? "" : ": " + text)};
}

// Copies the entry the reader is at; expected_crc, where given, is checked here.
MemberOutcome copy_member(Reader& reader, const MemberRequest& request, uint64_t bound,
                          std::optional<uint32_t> expected_crc) {
  MemberOutput out(request, bound);
  if (auto failed = out.open()) return *failed;
  uLong crc = crc32(0, nullptr, 0);
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = reader.la.data_block(reader.a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_OK) return damaged_member(request, reason_of(reader));
    // A sparse block says where it goes; a member here is written straight through.
    if (static_cast<uint64_t>(offset) != out.written()) return damaged_member(request, "a hole");
    if (!out.write(std::string_view(static_cast<const char*>(block), size))) return out.failure();
    crc = crc32(crc, static_cast<const Bytef*>(block), static_cast<uInt>(size));
  }
  if (expected_crc && crc != *expected_crc) return damaged_member(request, "bad CRC");
  return out.finish();
}

// Why a packet that needs libarchive cannot be read: the library is missing, or
// lacks a call this reader makes.
MemberOutcome without_libarchive(const MemberRequest& request, ArchiveFormat format,
                                 const LibarchiveLoad& load) {
  if (load.found) {
    return {kAdapterUnsupported, "cannot use libarchive: " + printable(load.failure)};
  }
  // A ZIP comes here for a member of a method only libarchive reads, or for bytes in
  // front of it.
  const std::string what =
      format == ArchiveFormat::zip ? request.member + " in " + request.packet + " needs libarchive"
      : format == ArchiveFormat::lha ? request.packet + " is an LHA archive"
                                     : request.packet + " is a " + format_name(format) + " archive";
  return {kAdapterUnsupported,
          what + "; install the Debian package " + kLibarchivePackage + " to read it"};
}

}  // namespace

MemberOutcome read_with_libarchive(const MemberRequest& request, const FormatFound& found) {
  return read_with_libarchive(request, found, libarchive());
}

MemberOutcome read_with_libarchive(const MemberRequest& request, const FormatFound& found,
                                   const LibarchiveLoad& load) {
  if (!load.loaded) return without_libarchive(request, found.format, load);
  const LibarchiveCalls& la = load.calls;
  struct stat st {};
  if (::fstat(request.archive_fd, &st) != 0) {
    return {kAdapterReadFailed, "cannot read " + request.packet + ": " + reason(errno)};
  }
  Window window;
  window.fd = request.archive_fd;
  window.start = found.format == ArchiveFormat::zip ? static_cast<int64_t>(found.zip_offset) : 0;
  window.size = st.st_size - window.start;
  Listing listing;
  {
    Reader reader(la);
    if (!open_reader(reader, window, found.format))
      return damaged_archive(request, found.format, reason_of(reader));
    listing = list_entries(reader);
  }
  note_listing(request, listing.entries);
  const PickedEntry picked = pick_member(listing.entries, request);
  if (!picked.entry) {
    // An entry past the damage could have been the member, or its twin.
    if (listing.damaged) return damaged_archive(request, found.format, listing.damage);
    return picked.refusal;
  }
  Reader reader(la);
  if (!open_reader(reader, window, found.format) || !seek_entry(reader, picked.entry->index)) {
    return damaged_archive(request, found.format, reason_of(reader));
  }
  // libarchive checks the CRC of every member but a stored RAR 4 one.
  std::optional<uint32_t> expected_crc;
  if (found.format == ArchiveFormat::rar) {
    expected_crc =
        rar4_stored_crc(request.archive_fd, static_cast<uint64_t>(la.header_position(reader.a)));
  }
  return copy_member(reader, request, picked.bound, expected_crc);
}

}  // namespace tl
