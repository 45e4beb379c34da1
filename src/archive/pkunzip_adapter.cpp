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
#include <functional>
#include <memory>
#include <optional>

#include "archive/adapter_support.h"
#include "archive/archive_format.h"
#include "archive/libarchive_member.h"
#include "archive/member_rules.h"
#include "archive/packet_dispatch.h"
#include "archive/unpacking_behind.h"
#include "platform/dos_path.h"
#include "platform/signals.h"

namespace tl {

namespace {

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
// Once the packet is open, the texts name it as it is named on disk, and the member
// as the archive stores it.
struct Extraction {
  const AdapterSetup& setup;
  std::string archive_word;
  std::string member;
  MemberRequest request;
  // Where the member may go on being unpacked after the command returns (nullptr:
  // it is unpacked whole before).
  std::shared_ptr<UnpackingBehind>* behind = nullptr;

  int fail(int status, const std::string& text) const {
    return fail_with(setup, status, "pkunzip: " + text);
  }
  int fail(const MemberOutcome& outcome) const { return fail(outcome.status, outcome.reason); }
  const std::string& archive() const {
    return request.packet.empty() ? archive_word : request.packet;
  }
  std::string member_in_archive() const { return request.member + " in " + archive(); }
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

// Every entry as stored, for the rules every reader keeps; links and directories are
// no plain files, so they are never picked.
std::vector<ListedEntry> list_entries(zip_t* zip) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<ListedEntry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    ListedEntry e;
    e.index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(zip, e.index, ZIP_FL_ENC_RAW);
    e.name = name ? name : "";
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(zip, e.index, 0, &system, &attributes);
    const mode_t kind = (attributes >> 16) & S_IFMT;
    e.plain_file = name && !e.name.empty() && e.name.back() != '/' &&
                   !(system == ZIP_OPSYS_UNIX && (kind == S_IFLNK || kind == S_IFDIR));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, e.index, 0, &st) == 0) {
      e.size_known = (st.valid & ZIP_STAT_SIZE) != 0;
      e.size = e.size_known ? st.size : 0;
      e.encrypted =
          ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) ||
          ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == kAesEncrypted);
    }
    entries.push_back(std::move(e));
  }
  return entries;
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
// request names the member in the archive, member as it was asked for.
class BoundedWriter {
 public:
  BoundedWriter(const MemberRequest& request, const std::string& member, OutputFile& out,
                uint64_t bound)
      : request_(request), member_(member), out_(out), bound_(bound) {}
  Outcome operator()(std::string_view piece) {
    written_ += piece.size();
    if (written_ > bound_) return larger_than_declared(request_);
    if (FileError e = out_.write(piece)) {
      return {kAdapterWriteFailed, "cannot write " + member_ + ": " + file_reason(e)};
    }
    return {};
  }
  uint64_t written() const { return written_; }

 private:
  const MemberRequest& request_;
  const std::string& member_;
  OutputFile& out_;
  uint64_t bound_;
  uint64_t written_ = 0;
};

// What the libzip reader needs, all of it its own, so it may run on a thread of its
// own after the command has returned.
struct ZipMemberJob {
  std::shared_ptr<Archive> archive;
  zip_uint64_t index = 0;
  MemberRequest request;  // its packet named as the texts name it
  std::string member;     // as asked for
  uint64_t bound = 0;
  std::optional<uint64_t> declared;
};

std::string in_archive(const MemberRequest& request) {
  return request.member + " in " + request.packet;
}

// Reads the member with libzip's reader, which checks the CRC; checkpoint is called
// before each piece.
Outcome inflate_member(const ZipMemberJob& job, BoundedWriter& sink,
                       const std::function<void()>& checkpoint) {
  zip_t* zip = job.archive->zip;
  MemberFile member(zip_fopen_index(zip, job.index, 0));
  if (!member.file) {
    return {kAdapterBadData,
            "cannot read " + in_archive(job.request) + ": " + zip_reason(zip_get_error(zip))};
  }
  std::string buffer(size_t{1} << 16, '\0');
  for (;;) {
    checkpoint();
    const zip_int64_t n = zip_fread(member.file, buffer.data(), buffer.size());
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(member.file);
      const bool system = zip_error_system_type(error) == ZIP_ET_SYS;
      return {system ? kAdapterReadFailed : kAdapterBadData,
              (system ? "cannot read " : "damaged member ") + in_archive(job.request) + ": " +
                  zip_reason(error)};
    }
    if (n == 0) return {};
    Outcome piece = sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
    if (piece.status != 0) return piece;
  }
}

// The whole member into out, closed (put in place) once it holds exactly the size
// declared.
Outcome unpack_zip_member(const ZipMemberJob& job, OutputFile& out,
                          const std::function<void()>& checkpoint) {
  BoundedWriter sink(job.request, job.member, out, job.bound);
  Outcome done = inflate_member(job, sink, checkpoint);
  if (done.status == 0 && job.declared && sink.written() != *job.declared) {
    done = {kAdapterBadData,
            in_archive(job.request) + " is shorter than its archive says: the packet is damaged"};
  }
  if (done.status == 0) {
    if (FileError e = out.close()) {
      done = {kAdapterWriteFailed, "cannot write " + job.member + ": " + file_reason(e)};
    }
  }
  return done;
}

// Hands the member to Info-ZIP unzip, through the open descriptor, bounded in time
// and CPU; unzip checks the CRC and says in the log what went wrong.
Outcome unzip_member(const Extraction& x, const std::string& pattern, uint64_t declared,
                     BoundedWriter& sink) {
  ChildSetup child;
  child.archive_fd = x.request.archive_fd;
  child.capture = true;
  child.idle_limit_ms = x.request.bounds.idle_ms;
  child.cpu_limit_s = x.request.bounds.cpu_base_s + (declared + kMiB - 1) / kMiB;
  Outcome stopped;
  // unzip reads its archive argument as a pattern; the descriptor is the archive itself.
  const int status = run_child_program(x.setup, {"unzip", "-p", "-qq", "/dev/fd/3", pattern}, child,
                                       [&](std::string_view piece) {
                                         stopped = sink(piece);
                                         return stopped.status == 0;
                                       });
  if (stopped.status != 0) return stopped;
  if (stopped_at_bounds(status)) {
    return {kAdapterBadData, "cannot unpack " + x.request.member + " from " + x.archive() +
                                 " (the unpacker made no progress)"};
  }
  return {status, ""};
}

// A method only Info-ZIP unzip reads, with none on PATH: the reason says which method
// it is and what installs unzip.
std::optional<Outcome> missing_unzip(const Extraction& x, uint16_t method) {
  if (program_on_path("unzip")) return std::nullopt;
  return Outcome{Commands::kCannotRun, x.member_in_archive() + " is compressed with " +
                                           method_name(method) +
                                           "; install the Debian package unzip to read it"};
}

enum class Reader { libzip, libarchive, unzip, none };

Reader reader_for(uint16_t method) {
  switch (method) {
    case kStored:
    case kDeflated:
    case kBzip2:
      return Reader::libzip;
    case kLzma:
    case kXz:
      return Reader::libarchive;
    case kShrunk:
    case kImploded:
    case kDeflate64:
      return Reader::unzip;
    default:
      return Reader::none;
  }
}

// Goes on unpacking the member on a thread of its own once the command has returned,
// when its size is known and its file can be read back as it is written: 0 with
// *x.behind set; the report names the member's place already. nullopt when it
// cannot, before anything was written.
std::optional<int> extract_behind(const Extraction& x, const ZipMemberJob& job) {
  if (!x.behind || !job.declared) return std::nullopt;
  std::shared_ptr<UnpackingBehind> unpacking;
  if (FileError e = UnpackingBehind::open(x.setup.files, x.member, *job.declared, unpacking)) {
    return x.fail(kAdapterWriteFailed, "cannot create " + x.member + ": " + file_reason(e));
  }
  if (!unpacking) return std::nullopt;
  const auto work = [job](OutputFile& out) { return unpack_zip_member(job, out, [] {}); };
  if (!unpacking->start(work)) return std::nullopt;
  x.setup.report.made = unpacking->target();
  *x.behind = std::move(unpacking);
  return 0;
}

// Extracts the picked entry through a temporary file beside the member's place, put in
// place once it is whole; unzip, when it is needed, finds the entry by pattern.
int extract(const Extraction& x, const std::shared_ptr<Archive>& archive, const PickedEntry& picked,
            const std::string& pattern) {
  zip_t* zip = archive->zip;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, picked.entry->index, 0, &st) != 0) {
    return x.fail(kAdapterBadData,
                  "cannot read " + x.member_in_archive() + ": " + zip_reason(zip_get_error(zip)));
  }
  const uint16_t method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : kStored;
  const Reader reader = reader_for(method);
  if (reader == Reader::none) {
    return x.fail(kAdapterUnsupported, x.member_in_archive() + " is compressed with " +
                                           method_name(method) +
                                           ", a method this program cannot unpack");
  }
  if (reader == Reader::unzip) {
    if (std::optional<Outcome> missing = missing_unzip(x, method)) return x.fail(*missing);
  }
  if (reader == Reader::libarchive) {
    // The member is placed under the name asked for, as the other readers place it.
    MemberRequest request = x.request;
    request.member = x.member;
    request.files = &x.setup.files;
    const Outcome read = read_with_libarchive(request, FormatFound{ArchiveFormat::zip, 0});
    if (read.status != 0) return x.fail(read);
    x.setup.report.made = read.placed;
    return 0;
  }

  ZipMemberJob job{archive, picked.entry->index, x.request, x.member, picked.bound, std::nullopt};
  job.request.packet = x.archive();
  if (picked.entry->size_known) job.declared = picked.entry->size;
  if (reader == Reader::libzip) {
    if (const std::optional<int> begun = extract_behind(x, job)) return *begun;
  }

  // A scratch file the run reads at once: replaced as it is, not synced.
  Placement placement;
  std::unique_ptr<OutputFile> out;
  if (FileError e = x.setup.files.place_output(x.member, placement, out)) {
    return x.fail(kAdapterWriteFailed, "cannot create " + x.member + ": " + file_reason(e));
  }
  Outcome done;
  if (reader == Reader::libzip) {
    // A signal ends the run here too; the temporary file goes as the run unwinds.
    done = unpack_zip_member(job, *out, end_if_signalled);
  } else {
    BoundedWriter sink(x.request, x.member, *out, picked.bound);
    done = unzip_member(x, pattern, picked.bound, sink);
    if (done.status == 0) {
      if (FileError e = out->close()) {
        done = {kAdapterWriteFailed, "cannot write " + x.member + ": " + file_reason(e)};
      }
    }
  }
  // A file that is not in place goes before the line is written, so a full disk has
  // room for it.
  out.reset();
  if (done.status != 0) {
    if (!done.reason.empty()) return x.fail(done);
    // One it could not start, the interpreter has said so; unzip's own words, where
    // it had any, are in the log above this line.
    if (done.status == kChildNotStarted) return done.status;
    return x.fail(done.status, "unzip could not unpack " + x.request.member + " from " +
                                   x.archive() + " (status " + std::to_string(done.status) + ")");
  }
  x.setup.report.made = placement.placed;
  return 0;
}

bool plain_member_name(std::string_view member) {
  return !member.empty() && member != "." && member != ".." &&
         member.find_first_of("/\\:") == std::string_view::npos;
}

// The member's name as the archive stores it, where one entry alone has it, so the
// texts show that spelling; the name asked for otherwise.
std::string stored_member_name(const std::vector<ListedEntry>& entries, const std::string& member) {
  std::string stored;
  for (const ListedEntry& e : entries) {
    if (!e.plain_file || !same_name(entry_base_name(e.name), member)) continue;
    if (!stored.empty()) return member;
    stored = printable(entry_base_name(e.name));
  }
  return stored.empty() ? member : stored;
}

std::vector<std::string> names_of(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const ListedEntry& e : entries) names.push_back(e.name);
  return names;
}

}  // namespace

int run_pkunzip(const AdapterSetup& setup, const std::vector<std::string>& words,
                std::shared_ptr<UnpackingBehind>* behind) {
  const std::vector<std::string> args = operands(words);
  if (args.size() < 2) {
    return fail_with(setup, kAdapterBadCommand, "pkunzip: name an archive and a member");
  }
  Extraction x{setup, args[0], args[1], {}, behind};
  if (!plain_member_name(x.member)) {
    return x.fail(kAdapterBadCommand, "not a plain member name: " + x.member);
  }
  // Only a regular file is opened: a named pipe in the packet's place is no archive.
  std::unique_ptr<InputFile> packet;
  const FileError opened = setup.files.open_input(x.archive_word, packet);
  if (opened == kErrTooManyFiles) {
    return x.fail(kAdapterReadFailed, "cannot read " + x.archive_word + ": " + reason(EMFILE));
  }
  if (opened != kNoError || packet->descriptor() < 0) {
    return x.fail(kAdapterNoArchive, "archive not found: " + x.archive_word);
  }
  std::string archive_host;
  if (setup.files.host_path(x.archive_word, archive_host) == kNoError) {
    x.request.packet = printable(host_name_of(archive_host));
  }
  // A packet in another format, or a ZIP with bytes in front, is not libzip's.
  if (const std::optional<int> other =
          unpack_other_format(setup, x.archive(), x.member, packet->descriptor())) {
    return *other;
  }
  // libzip reads and closes a descriptor of its own; the packet's own is unzip's.
  const int zip_fd = ::fcntl(packet->descriptor(), F_DUPFD_CLOEXEC, 0);
  if (zip_fd < 0) {
    return x.fail(kAdapterReadFailed, "cannot read " + x.archive() + ": " + reason(errno));
  }
  const auto archive = std::make_shared<Archive>();
  if (const int status = open_archive(x, zip_fd, *archive)) return status;

  // Where the member goes is looked up before anything is unpacked.
  std::string target;
  if (FileError e = setup.files.host_path(x.member, target)) {
    return x.fail(kAdapterWriteFailed, "cannot place " + x.member + file_error_text(e));
  }
  const std::vector<ListedEntry> entries = list_entries(archive->zip);
  setup.report.members = names_of(entries);
  x.request.archive_fd = packet->descriptor();
  x.request.member = stored_member_name(entries, x.member);
  x.request.target_path = target;
  x.request.log_fd = setup.log_fd;
  x.request.bounds = setup.bounds;
  const PickedEntry picked = pick_member(entries, x.request);
  if (!picked.entry) return x.fail(picked.refusal);
  const auto index = static_cast<size_t>(picked.entry->index);
  if (const int status = extract(x, archive, picked, unzip_pattern(names_of(entries), index))) {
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

}  // namespace tl
