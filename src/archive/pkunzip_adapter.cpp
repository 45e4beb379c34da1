// "pkunzip -o ARCHIVE MEMBER" in-process: the archive's directory read with libzip,
// stored, deflated and bzip2 members read here through libzip, LZMA and xz through
// libarchive, only the oldest methods and deflate64 handed to Info-ZIP unzip.

#include "archive/pkunzip_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "archive/adapter_support.h"
#include "archive/libarchive_member.h"
#include "platform/dos_path.h"
#include "platform/signals.h"

namespace tl {

namespace {

// A member bigger than this is not extracted: no real packet comes near it, and a
// crafted one must not fill the disk. A control file is a few hundred bytes.
constexpr uint64_t kMemberLimit = uint64_t{2} << 30;
constexpr uint64_t kControlFileLimit = uint64_t{1} << 20;

constexpr uint16_t kStored = 0;
constexpr uint16_t kShrunk = 1;
constexpr uint16_t kImploded = 6;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kDeflate64 = 9;
constexpr uint16_t kBzip2 = 12;
constexpr uint16_t kLzma = 14;
constexpr uint16_t kXz = 95;
constexpr uint16_t kAesEncrypted = 99;

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct Archive {
  zip_t* zip = nullptr;
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

struct MemberFile {
  zip_file_t* file = nullptr;
  explicit MemberFile(zip_file_t* f) : file(f) {}
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  ~MemberFile() {
    if (file) zip_fclose(file);
  }
};

// What the adapter knows while it works: where its lines go and what it is about.
// The texts name the entry as the archive stores it and the packet as it is named on
// disk, once they are known.
struct Extraction {
  const AdapterSetup& setup;
  std::string archive_word;
  std::string member;
  uint64_t limit = kMemberLimit;
  std::string archive_name;
  std::string stored;

  int fail(int status, const std::string& text) const {
    return fail_with(setup, status, "pkunzip: " + text);
  }
  std::string archive() const { return archive_name.empty() ? archive_word : archive_name; }
  std::string member_in_archive() const {
    return (stored.empty() ? member : stored) + " in " + archive();
  }
  std::string too_big() const {
    return member_in_archive() + " is larger than " +
           (limit == kControlFileLimit ? "1 MiB" : "2 GiB") + ", not extracted";
  }
  std::string larger_than_declared() const {
    return member_in_archive() + " is larger than its archive says: the packet is damaged";
  }
};

// The reason of a libzip failure: the system's when it had one.
std::string zip_reason(zip_error_t* error) {
  if (zip_error_system_type(error) == ZIP_ET_SYS) return reason(zip_error_code_system(error));
  return zip_error_strerror(error);
}

// Opens the archive on its open descriptor (handed over), so its name is never
// looked up again.
int open_archive(const Extraction& x, int fd, Archive& archive) {
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int e = errno;
    ::close(fd);
    return x.fail(kAdapterReadFailed, "cannot read " + x.archive() + ": " + reason(e));
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (!source) {
    std::fclose(file);
  } else {
    archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive.zip) zip_source_free(source);
  }
  int status = 0;
  if (!archive.zip) {
    const int code = zip_error_code_zip(&error);
    if (zip_error_system_type(&error) == ZIP_ET_SYS && code != ZIP_ER_SEEK) {
      status = x.fail(kAdapterReadFailed, "cannot read " + x.archive() + ": " + zip_reason(&error));
    } else if (code == ZIP_ER_MEMORY) {
      status = x.fail(kAdapterReadFailed, "not enough memory to read " + x.archive());
    } else {
      status = x.fail(kAdapterNoArchive, x.archive() + " is not a readable ZIP archive");
    }
  }
  zip_error_fini(&error);
  return status;
}

// Every entry's name as stored; links and directories as "", so they are never picked.
std::vector<std::string> entry_names(zip_t* zip) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(zip, index, 0, &system, &attributes);
    const mode_t kind = (attributes >> 16) & S_IFMT;
    const bool not_a_file = system == ZIP_OPSYS_UNIX && (kind == S_IFLNK || kind == S_IFDIR);
    names.emplace_back(name && !not_a_file ? name : "");
  }
  return names;
}

std::string method_name(uint16_t method) {
  if (method >= 2 && method <= 5) return "reduce";
  switch (method) {
    case kShrunk:
      return "shrink";
    case kImploded:
      return "implode";
    case kDeflate64:
      return "deflate64";
    case 7:
      return "tokenize";
    case 14:
      return "LZMA";
    case 93:
      return "Zstandard";
    case 95:
      return "XZ";
    case 98:
      return "PPMd";
    default:
      return "method " + std::to_string(method);
  }
}

using Outcome = MemberOutcome;

// Takes the member's pieces into the temporary file, never more than bound bytes.
class BoundedWriter {
 public:
  BoundedWriter(const Extraction& x, OutputFile& out, uint64_t bound)
      : x_(x), out_(out), bound_(bound) {}
  Outcome operator()(std::string_view piece) {
    written_ += piece.size();
    if (written_ > bound_) {
      return {kAdapterBadData, bound_ < x_.limit ? x_.larger_than_declared() : x_.too_big()};
    }
    if (FileError e = out_.write(piece)) {
      return {kAdapterWriteFailed, "cannot write " + x_.member + ": " + file_reason(e)};
    }
    return {};
  }

 private:
  const Extraction& x_;
  OutputFile& out_;
  uint64_t bound_;
  uint64_t written_ = 0;
};

// Reads the member with libzip's reader, which checks the CRC.
Outcome inflate_member(const Extraction& x, zip_t* zip, zip_uint64_t index, BoundedWriter& sink) {
  MemberFile member(zip_fopen_index(zip, index, 0));
  if (!member.file) {
    return {kAdapterBadData,
            "cannot read " + x.member_in_archive() + ": " + zip_reason(zip_get_error(zip))};
  }
  std::string buffer(size_t{1} << 16, '\0');
  for (;;) {
    // A signal ends the run here too; the temporary file goes as the run unwinds.
    end_if_signalled();
    const zip_int64_t n = zip_fread(member.file, buffer.data(), buffer.size());
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(member.file);
      const bool system = zip_error_system_type(error) == ZIP_ET_SYS;
      return {system ? kAdapterReadFailed : kAdapterBadData,
              (system ? "cannot read " : "damaged member ") + x.member_in_archive() + ": " +
                  zip_reason(error)};
    }
    if (n == 0) return {};
    Outcome piece = sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
    if (piece.status != 0) return piece;
  }
}

// Hands the member to Info-ZIP unzip, through the open descriptor, bounded in time
// and CPU; unzip checks the CRC and says in the log what went wrong.
Outcome unzip_member(const Extraction& x, int archive_fd, const std::string& pattern,
                     uint64_t declared, BoundedWriter& sink) {
  ChildSetup child;
  child.archive_fd = archive_fd;
  child.capture = true;
  child.idle_milliseconds = x.setup.bounds.idle_milliseconds;
  child.cpu_seconds =
      x.setup.bounds.cpu_base_seconds +
      x.setup.bounds.cpu_seconds_per_mib * static_cast<int>((declared + kMiB - 1) / kMiB);
  Outcome stopped;
  // unzip reads its archive argument as a pattern; the descriptor is the archive itself.
  const int status = run_child_program(x.setup, {"unzip", "-p", "-qq", "/dev/fd/3", pattern}, child,
                                       [&](std::string_view piece) {
                                         stopped = sink(piece);
                                         return stopped.status == 0;
                                       });
  if (stopped.status != 0) return stopped;
  if (status == kChildStalled) {
    return {kAdapterBadData,
            "unzip was stopped on " + x.member_in_archive() + " (the unpacker made no progress)"};
  }
  return {status, ""};
}

// Where a method that only Info-ZIP unzip reads finds none, the reason says which
// method it is and what installs it.
std::optional<std::string> missing_unzip(const Extraction& x, uint16_t method) {
  if (program_on_path("unzip")) return std::nullopt;
  return x.member_in_archive() + " is compressed with " + method_name(method) +
         ", which only Info-ZIP unzip reads: it is not on PATH (Debian package unzip)";
}

// Refuses a member that cannot fit on its file system before a byte is written.
std::optional<std::string> no_room_for(const Extraction& x, uint64_t declared) {
  uint64_t free = 0;
  if (x.setup.files.free_space(x.member, free) != kNoError || declared <= free) return std::nullopt;
  return x.member_in_archive() + " needs " + std::to_string((declared + kMiB - 1) / kMiB) +
         " MiB, " + std::to_string(free / kMiB) + " MiB are free";
}

// Extracts entry `index` through a temporary file beside the member's place, put in
// place once it is whole; unzip, when it is needed, finds the entry by pattern.
int extract(const Extraction& x, zip_t* zip, int archive_fd, zip_uint64_t index,
            const std::string& pattern) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, index, 0, &st) != 0) {
    return x.fail(kAdapterBadData,
                  "cannot read " + x.member_in_archive() + ": " + zip_reason(zip_get_error(zip)));
  }
  const uint16_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : kStored;
  const bool encrypted =
      ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) ||
      method == kAesEncrypted;
  if (encrypted) {
    return x.fail(kAdapterUnsupported, x.member_in_archive() + " is encrypted, not extracted");
  }
  const bool by_libzip = method == kStored || method == kDeflated || method == kBzip2;
  const bool by_libarchive = method == kLzma || method == kXz;
  const bool by_unzip = method == kShrunk || method == kImploded || method == kDeflate64;
  if (!by_libzip && !by_libarchive && !by_unzip) {
    return x.fail(kAdapterUnsupported, x.member_in_archive() + " is compressed with " +
                                           method_name(method) +
                                           ", a method this program cannot unpack");
  }
  const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : x.limit;
  if (declared > x.limit) return x.fail(kAdapterBadData, x.too_big());
  if (by_unzip) {
    if (std::optional<std::string> why = missing_unzip(x, method)) {
      return x.fail(kChildNotStarted, *why);
    }
  }
  if (std::optional<std::string> why = no_room_for(x, declared)) {
    return x.fail(kAdapterWriteFailed, *why);
  }

  // A scratch file the run reads at once: replaced as it is, not synced.
  Placement placement;
  std::unique_ptr<OutputFile> out;
  if (FileError e = x.setup.files.place_output(x.member, placement, out)) {
    return x.fail(kAdapterWriteFailed, "cannot create " + x.member + ": " + file_reason(e));
  }
  BoundedWriter sink(x, *out, declared);
  Outcome done;
  if (by_libzip) {
    done = inflate_member(x, zip, index, sink);
  } else if (by_libarchive) {
    done = read_member_with_libarchive(archive_fd, x.stored, x.member_in_archive(), sink);
  } else {
    done = unzip_member(x, archive_fd, pattern, declared, sink);
  }
  if (done.status == 0) {
    if (FileError e = out->close()) {
      done = {kAdapterWriteFailed, "cannot write " + x.member + ": " + file_reason(e)};
    }
  }
  // A file that is not in place goes before the line is written, so a full disk has
  // room for it.
  out.reset();
  if (done.status != 0) {
    if (!done.why.empty()) return x.fail(done.status, done.why);
    // unzip has said why in the log; one it could not start, the interpreter.
    if (done.status == kChildNotStarted) return done.status;
    return failed_in_program(x.setup, "unzip", done.status);
  }
  x.setup.report.made = placement.placed;
  return 0;
}

bool plain_member_name(std::string_view member) {
  return !member.empty() && member != "." && member != ".." &&
         member.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace

int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words) {
  const std::vector<std::string> args = operands(words);
  if (args.size() < 2) {
    return fail_with(setup, kAdapterBadCommand, "pkunzip: name an archive and a member");
  }
  Extraction x{setup, args[0], args[1], kMemberLimit, "", ""};
  if (!plain_member_name(x.member)) {
    return x.fail(kAdapterBadCommand, "not a plain member name: " + x.member);
  }
  if (same_name(x.member, "CONTROL.DAT")) x.limit = kControlFileLimit;
  // Only a regular file is opened: a named pipe in the packet's place is no archive.
  std::unique_ptr<InputFile> packet;
  const FileError opened = setup.files.open_input(x.archive_word, packet);
  if (opened == kErrTooManyFiles) {
    return x.fail(kAdapterReadFailed, "cannot read " + x.archive_word + ": " + reason(EMFILE));
  }
  if (opened != kNoError || packet->descriptor() < 0) {
    return x.fail(kAdapterNoArchive, "archive not found: " + x.archive_word);
  }
  // libzip reads and closes a descriptor of its own; the packet's own is unzip's.
  const int zip_fd = ::fcntl(packet->descriptor(), F_DUPFD_CLOEXEC, 0);
  if (zip_fd < 0) {
    return x.fail(kAdapterReadFailed, "cannot read " + x.archive_word + ": " + reason(errno));
  }
  std::string archive_host;
  if (setup.files.host_path(x.archive_word, archive_host) == kNoError) {
    x.archive_name = host_name_of(archive_host);
  }
  Archive archive;
  if (const int status = open_archive(x, zip_fd, archive)) return status;

  const std::vector<std::string> names = entry_names(archive.zip);
  const std::optional<size_t> index = pick_member(names, x.member);
  if (!index) return x.fail(kAdapterNoMember, "no member " + x.member + " in " + x.archive());
  x.stored = names[*index];
  // Which of two of one name a reader takes is its own choice: neither is taken.
  if (const std::optional<size_t> twin = twin_member(names, x.member, *index)) {
    return x.fail(kAdapterBadData, "two members of one name in " + x.archive() + ": " + x.stored +
                                       " and " + names[*twin] + "; the packet is refused");
  }

  // Where the member goes is looked up before anything is unpacked.
  std::string target;
  if (FileError e = setup.files.host_path(x.member, target)) {
    return x.fail(kAdapterWriteFailed, "cannot place " + x.member + file_error_text(e));
  }
  if (const int status =
          extract(x, archive.zip, packet->descriptor(), *index, unzip_pattern(names, *index))) {
    return status;
  }
  log_line(setup.log_fd, "  inflating: " + canonical_file_name(x.member));
  return 0;
}

std::string literal_unzip_pattern(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  // unzip reads "-x" and "-d" after the archive as options.
  if (!out.empty() && out[0] == '-') out.insert(0, 1, '\\');
  return out;
}

namespace {

// Whether unzip could take entry b for entry a: it translates the names of a DOS
// archive out of the DOS code page byte for byte, leaving ASCII as it is.
bool alike_to_unzip(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80 && x != y) return false;
  }
  return true;
}

}  // namespace

std::string unzip_pattern(const std::vector<std::string>& names, size_t index) {
  std::string out = literal_unzip_pattern(names[index]);
  const auto alike = std::count_if(names.begin(), names.end(), [&](const std::string& other) {
    return alike_to_unzip(names[index], other);
  });
  // A byte past ASCII may be shown as another one; as any one it finds the entry,
  // unless another entry fits the pattern too.
  if (alike != 1) return out;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return out;
}

namespace {

// How entry names member: not at all, at the top of the archive, or in a directory.
enum class Claim { none, at_top, below };

Claim claim_of(std::string_view entry, std::string_view member) {
  if (entry.empty() || entry.back() == '/') return Claim::none;
  const size_t cut = entry.find_last_of("/\\");
  const std::string_view base = cut == std::string_view::npos ? entry : entry.substr(cut + 1);
  if (!same_name(base, member)) return Claim::none;
  return cut == std::string_view::npos ? Claim::at_top : Claim::below;
}

}  // namespace

std::optional<size_t> twin_member(const std::vector<std::string>& names, std::string_view member,
                                  size_t chosen) {
  const Claim claim = claim_of(names[chosen], member);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != chosen && claim_of(names[i], member) == claim) return i;
  }
  return std::nullopt;
}

std::optional<size_t> pick_member(const std::vector<std::string>& names, std::string_view member) {
  std::optional<size_t> chosen;
  bool chosen_at_top = false;
  for (size_t i = 0; i < names.size(); ++i) {
    const Claim claim = claim_of(names[i], member);
    if (claim == Claim::none) continue;
    // An entry at the top of the archive is the one pkunzip itself would take.
    const bool at_top = claim == Claim::at_top;
    if (!chosen || (at_top && !chosen_at_top)) {
      chosen = i;
      chosen_at_top = at_top;
    }
  }
  return chosen;
}

}  // namespace tl
