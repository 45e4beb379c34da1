/*
 * Decides which listed entry is the requested member, whether it may be unpacked, and how its
 * bytes reach the disk. A reader passes its listing to pick_member, which returns either an entry
 * with a byte bound or a refusal ready for the log. The bound then goes to a MemberOutput, used in
 * the order open(), write() for each piece, finish(). Until finish() succeeds nothing counts as
 * placed, and a refused write leaves its reason in failure().
 */
#include "archive/member_rules.h"

#include <sys/statvfs.h>

#include "platform/dos_path.h"
#include "platform/signals.h"

namespace tl {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

std::string in_packet(const MemberRequest& request) {
  return request.member + " in " + request.packet;
}

// The free bytes of the file system that holds path's directory; nullopt when unknown.
std::optional<uint64_t> free_bytes_beside(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  // The slash stays in the directory, so "/X.DAT" asks about "/" rather than about an empty path.
  const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  struct statvfs fs {};
  if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
  // of f_frsize.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::optional<MemberOutcome> too_big_for_disk(const MemberRequest& request, uint64_t size) {
  const std::optional<uint64_t> free = free_bytes_beside(request.target_path);
  // Unknown free space is no refusal; a disk that is really full then shows up as a write error.
  if (!free || size <= *free) return std::nullopt;
  return MemberOutcome{kAdapterWriteFailed,
                       in_packet(request) + " needs " + std::to_string((size + kMiB - 1) / kMiB) +
                           " MiB, " + std::to_string(*free / kMiB) + " MiB are free"};
}

}  // namespace

uint64_t member_limit(const std::string& member) {
  return same_name(member, "CONTROL.DAT") ? kMiB : uint64_t{2} << 30;
}

std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast matters where char is signed: without it bytes from 0x80 up would be negative and
    // turn into '?' too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::string_view entry_base_name(std::string_view name) {
  // Both separators count, since stored names may come from DOS or Unix: "A\B/C.DAT" gives
  // "C.DAT".
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

MemberOutcome larger_than_declared(const MemberRequest& request) {
  return {kAdapterBadData,
          in_packet(request) + " is larger than its archive says: the packet is damaged"};
}

void note_listing(const MemberRequest& request, const std::vector<ListedEntry>& entries) {
  if (request.listed == nullptr) return;
  // Cleared first, so names from an earlier listing do not mix with these.
  request.listed->clear();
  for (const ListedEntry& entry : entries) request.listed->push_back(entry.name);
}

// The result points into entries, so that vector must stay alive and unchanged while the pick is
// in use. On a refusal entry is null and refusal holds the reason.
PickedEntry pick_member(const std::vector<ListedEntry>& entries, const MemberRequest& request) {
  PickedEntry picked;
  for (const ListedEntry& entry : entries) {
    if (!entry.plain_file || !same_name(entry_base_name(entry.name), request.member)) continue;
    // The scan goes on after the first match because a second one makes the choice ambiguous.
    // Links and directories were skipped before this, so they do not count as duplicates.
    if (picked.entry) {
      picked.refusal = {kAdapterBadData, request.packet + " holds two members named " +
                                             request.member + ": " + printable(picked.entry->name) +
                                             " and " + printable(entry.name)};
      picked.entry = nullptr;
      return picked;
    }
    picked.entry = &entry;
  }
  if (!picked.entry) {
    picked.refusal = {kAdapterNoMember, "no member " + request.member + " in " + request.packet};
    return picked;
  }
  const uint64_t limit = member_limit(request.member);
  const ListedEntry& entry = *picked.entry;
  std::optional<MemberOutcome> refusal;
  if (entry.encrypted) {
    refusal =
        MemberOutcome{kAdapterUnsupported, in_packet(request) + " is encrypted, not extracted"};
  } else if (entry.size_known && entry.size > limit) {
    refusal =
        MemberOutcome{kAdapterBadData, in_packet(request) + " is larger than " +
                                           (limit == kMiB ? "1 MiB" : "2 GiB") + ", not extracted"};
  } else {
    // An unknown size is checked as 0, which passes; the member's limit then bounds the output
    // instead.
    refusal = too_big_for_disk(request, entry.size_known ? entry.size : 0);
  }
  if (refusal) {
    picked.entry = nullptr;
    picked.refusal = *refusal;
    return picked;
  }
  picked.bound = entry.size_known ? entry.size : limit;
  return picked;
}

// Only a reference to the request is kept, so the request must outlive this object.
MemberOutput::MemberOutput(const MemberRequest& request, uint64_t bound)
    : request_(request), bound_(bound) {}

MemberOutput::~MemberOutput() = default;

std::optional<MemberOutcome> MemberOutput::open() {
  // A scratch file the run reads at once: replaced as it is, not synced.
  const FileError e = request_.files->place_output(request_.member, placement_, out_);
  if (e == kNoError) return std::nullopt;
  return MemberOutcome{kAdapterWriteFailed,
                       "cannot create " + request_.member + ": " + file_reason(e)};
}

bool MemberOutput::write(std::string_view piece) {
  // A signal ends the run here too; the temporary file goes as the run unwinds.
  end_if_signalled();
  // Counted before the piece is written, so a piece that crosses the bound is refused whole. With
  // a bound of 100 and 90 bytes written, a piece of 10 passes and one of 11 does not.
  written_ += piece.size();
  if (written_ > bound_) {
    failure_ = larger_than_declared(request_);
    return false;
  }
  if (const FileError e = out_->write(piece); e != kNoError) {
    failure_ = {kAdapterWriteFailed, "cannot write " + request_.member + ": " + file_reason(e)};
    return false;
  }
  return true;
}

// close() can still fail, so its result decides the outcome, and the placed path is reported only
// after it succeeds.
MemberOutcome MemberOutput::finish() {
  const FileError e = out_->close();
  out_.reset();
  if (e != kNoError) {
    return {kAdapterWriteFailed, "cannot write " + request_.member + ": " + file_reason(e)};
  }
  return {0, "", placement_.placed};
}

}  // namespace tl
