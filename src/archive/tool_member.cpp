#include "archive/tool_member.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "archive/arj_listing.h"
#include "archive/lsar_listing.h"
#include "archive/member_rules.h"
#include "platform/host_io.h"

namespace tl {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// lsar's report of a packet of a few members is a few KiB; a crafted one stops here.
constexpr size_t kListingLimit = size_t{16} << 20;

struct Tool {
  const char* program;
  const char* package;
};

// How a tool run went.
struct ToolRun {
  int status = 0;
  int start_errno = 0;
};

ToolRun run_tool(const MemberRequest& request, const std::vector<std::string>& argv,
                 ChildSetup child, uint64_t member_size, const OutputSink& sink) {
  child.capture = true;
  child.idle_limit_ms = request.bounds.idle_ms;
  child.cpu_limit_s = request.bounds.cpu_base_s + (member_size + kMiB - 1) / kMiB;
  ToolRun run;
  run.status = run_child(argv, child, sink, run.start_errno);
  return run;
}

MemberOutcome missing_tool(const MemberRequest& request, ArchiveFormat format, const Tool& tool) {
  const char* article = format == ArchiveFormat::zoo ? " is a " : " is an ";
  return {kAdapterUnsupported, request.packet + article + format_name(format) +
                                   " archive; install the Debian package " + tool.package +
                                   " to read it"};
}

// Why a tool could not be run: missing, or refused by the system.
MemberOutcome not_started(const MemberRequest& request, ArchiveFormat format, const Tool& tool,
                          const ToolRun& run) {
  if (run.start_errno == ENOENT) return missing_tool(request, format, tool);
  return {kAdapterReadFailed,
          std::string("cannot run ") + tool.program + ": " + reason(run.start_errno)};
}

// The packet as a tool sees it: its open descriptor, handed over as descriptor 3, so
// the tool reads the very file looked at here.
constexpr const char* kPacketForTool = "/dev/fd/3";

// The line for a tool that did not finish its work; "" when it did.
std::string tool_failure(const MemberRequest& request, const Tool& tool, const ToolRun& run) {
  if (stopped_at_bounds(run.status)) {
    return "cannot unpack " + request.member + " from " + request.packet +
           " (the unpacker made no progress)";
  }
  if (run.status == 0) return "";
  return std::string(tool.program) + " could not unpack " + request.member + " from " +
         request.packet + " (status " + std::to_string(run.status) + ")";
}

MemberOutcome refused(const MemberRequest& request, ArchiveFormat format) {
  return {kAdapterBadData, request.packet + " is a damaged " + format_name(format) + " archive"};
}

// A private directory beside the target for a tool that writes files; emptied and
// removed when it goes.
struct PrivateDir {
  std::string path;
  explicit PrivateDir(const std::string& target) {
    std::string name = target + ".dirXXXXXX";
    if (::mkdtemp(name.data())) path = name;
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir() {
    if (path.empty()) return;
    if (DIR* dir = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ::unlinkat(::dirfd(dir), name.c_str(), 0);
      }
      ::closedir(dir);
    }
    ::rmdir(path.c_str());
  }
};

// arj writes the member, under its name without the directory, into a private
// directory; the kernel stops it past the declared size.
MemberOutcome read_with_arj(const MemberRequest& request, const ListedEntry& entry,
                            uint64_t bound) {
  const Tool tool{"arj", "arj"};
  PrivateDir dir(request.target_path);
  if (dir.path.empty())
    return {kAdapterWriteFailed, "cannot create " + request.member + ": " + reason(errno)};
  // arj wants an archive name that ends in an extension: a link to the descriptor.
  const std::string packet_link = dir.path + "/PACKET.ARJ";
  if (::symlink(kPacketForTool, packet_link.c_str()) != 0) {
    return {kAdapterWriteFailed, "cannot create " + request.member + ": " + reason(errno)};
  }
  ChildSetup child;
  child.dir = dir.path;
  child.archive_fd = request.archive_fd;
  // Only the member grows past the limit: arj's lines come here, not to a file of its own.
  child.file_size_limit = bound + 1;
  const std::string name(entry_base_name(entry.name));
  // -+: the user's ARJ_SW switches do not apply. Its progress figures stay on: while
  // it unpacks they are all it writes, and a silent tool is stopped.
  const ToolRun run = run_tool(request, {tool.program, "e", "-+", "-y", "PACKET.ARJ", name}, child,
                               bound, [&](std::string_view piece) {
                                 if (request.log_fd >= 0) (void)write_all(request.log_fd, piece);
                                 return true;
                               });
  if (run.status == kChildNotStarted) return not_started(request, ArchiveFormat::arj, tool, run);
  if (run.status == 128 + SIGXFSZ) return larger_than_declared(request);
  if (std::string failed = tool_failure(request, tool, run); !failed.empty()) {
    return {kAdapterBadData, failed};
  }
  const std::string written = dir.path + "/" + name;
  struct stat st {};
  if (::lstat(written.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return {kAdapterBadData, "arj left no " + request.member + " from " + request.packet};
  }
  if (static_cast<uint64_t>(st.st_size) > bound) return larger_than_declared(request);
  // arj gives the file the mode the archive stored; the member is the user's alone.
  if (::chmod(written.c_str(), S_IRUSR | S_IWUSR) != 0 ||
      ::rename(written.c_str(), request.target_path.c_str()) != 0) {
    return {kAdapterWriteFailed, "cannot write " + request.member + ": " + reason(errno)};
  }
  return {0, "", request.target_path};
}

MemberOutcome list_and_read_arj(const MemberRequest& request) {
  const std::optional<std::vector<ListedEntry>> entries = list_arj(request.archive_fd);
  if (!entries) return refused(request, ArchiveFormat::arj);
  note_listing(request, *entries);
  const PickedEntry picked = pick_member(*entries, request);
  if (!picked.entry) return picked.refusal;
  return read_with_arj(request, *picked.entry, picked.bound);
}

// The CRC-16 of ZOO and ARC (polynomial 0xA001, reflected), carried on piece by piece.
uint16_t crc16_update(uint16_t crc, std::string_view piece) {
  for (const char c : piece) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// unar's lister reports the directory; unar then writes the entry of that index to
// its standard output, which goes into the member's temporary file. unar checks no
// CRC on its standard output, so the member's CRC is checked here.
MemberOutcome list_and_read_unar(const MemberRequest& request, ArchiveFormat format) {
  const Tool lister{"lsar", "unar"};
  const Tool tool{"unar", "unar"};
  ChildSetup child;
  child.output_fd = request.log_fd;
  child.archive_fd = request.archive_fd;
  std::string listing;
  ToolRun run = run_tool(request, {lister.program, "-j", kPacketForTool}, child, 0,
                         [&](std::string_view piece) {
                           listing += piece;
                           return listing.size() <= kListingLimit;
                         });
  if (run.status == kChildNotStarted) return not_started(request, format, lister, run);
  if (stopped_at_bounds(run.status)) return {kAdapterBadData, tool_failure(request, lister, run)};
  const std::optional<std::vector<ListedEntry>> entries = parse_lsar_listing(listing);
  if (!entries || run.status != 0) return refused(request, format);
  note_listing(request, *entries);
  const PickedEntry picked = pick_member(*entries, request);
  if (!picked.entry) return picked.refusal;
  if (!picked.entry->crc16) return refused(request, format);

  MemberOutput out(request, picked.bound);
  if (auto failed = out.open()) return *failed;
  uint16_t crc = 0;
  run = run_tool(
      request,
      {tool.program, "-q", "-o", "-", "-i", kPacketForTool, std::to_string(picked.entry->index)},
      child, picked.bound, [&](std::string_view piece) {
        crc = crc16_update(crc, piece);
        return out.write(piece);
      });
  if (run.status == kChildNotStarted) return not_started(request, format, tool, run);
  if (!out.failure().reason.empty()) return out.failure();
  if (std::string failed = tool_failure(request, tool, run); !failed.empty()) {
    return {kAdapterBadData, failed};
  }
  if (picked.entry->size_known && out.written() != picked.entry->size) {
    return {kAdapterBadData,
            "damaged member " + request.member + " in " + request.packet + ": it ends early"};
  }
  if (crc != *picked.entry->crc16) {
    return {kAdapterBadData,
            "damaged member " + request.member + " in " + request.packet + ": bad CRC"};
  }
  return out.finish();
}

}  // namespace

MemberOutcome read_with_tool(const MemberRequest& request, ArchiveFormat format) {
  if (format == ArchiveFormat::arj) return list_and_read_arj(request);
  return list_and_read_unar(request, format);
}

}  // namespace tl
