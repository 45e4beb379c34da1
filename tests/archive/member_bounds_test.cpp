// The bounds of a packet reader: a tool that stalls, spins or writes more than the
// archive declares is stopped, and a member past its own bound is never unpacked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "archive/archive_fixtures.h"
#include "archive/child_process.h"
#include "archive/packet_member.h"
#include "platform/host_files.h"
#include "support/test_helpers.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

const test::Members kMembers{{"CONTROL.DAT", "HOST\r\n"}, {"MESSAGES.DAT", std::string(300, 'P')}};

// A directory of stand-ins for the tools, on PATH for the length of a test, with the
// real ones kept where a stand-in is not given.
struct FakeTools {
  test::TempDir bin;
  // Read before the constructor's body replaces PATH, because member initializers run first.
  std::string before = std::getenv("PATH");
  explicit FakeTools(const std::vector<std::pair<std::string, std::string>>& scripts) {
    for (const char* real : {"lsar", "unar", "arj", "sh", "head", "sleep"}) {
      for (const char* dir : {"/usr/bin", "/bin"}) {
        const fs::path found = fs::path(dir) / real;
        // /usr/bin is tried first and wins. Without the second test, a tool found in both
        // directories would make create_symlink throw on the name already taken.
        if (fs::exists(found) && !fs::exists(bin.path / real)) {
          fs::create_symlink(found, bin.path / real);
        }
      }
    }
    for (const auto& [name, body] : scripts) {
      // The link goes first, since opening a path for writing follows a symbolic link to the real
      // tool.
      fs::remove(bin.path / name);
      test::write_bytes(bin.path / name, "#!/bin/sh\n" + body + "\n");
      // A script needs its execute bit before it can be started by name.
      fs::permissions(bin.path / name, fs::perms::owner_all);
    }
    ::setenv("PATH", bin.path.c_str(), 1);
  }
  // Runs before bin is destroyed, so PATH does not point at a removed directory.
  ~FakeTools() { ::setenv("PATH", before.c_str(), 1); }
};

// The member taken out of the packet, written in dir, into target_dir (dir when empty).
MemberOutcome take(const fs::path& dir, const std::string& bytes, const std::string& member,
                   const ToolBounds& bounds, fs::path target_dir = {}) {
  if (target_dir.empty()) target_dir = dir;
  test::write_bytes(dir / "HOST.QWK", bytes);
  MemberRequest request;
  // The request holds a bare descriptor number, so this owner has to live until the reader
  // returns.
  const UniqueFd packet_fd(::open((dir / "HOST.QWK").c_str(), O_RDONLY | O_CLOEXEC));
  request.archive_fd = packet_fd.fd;
  request.packet = "HOST.QWK";
  request.member = member;
  // Likewise request.files is a plain pointer into this object, which stays alive to the end of
  // the function.
  const std::unique_ptr<Files> files = make_host_files(target_dir.string());
  request.files = files.get();
  files->host_path(member, request.target_path);
  request.bounds = bounds;
  const PacketFormat format = packet_format(request);
  // A packet whose format cannot be told ends here, with its reason handed back in the same form
  // as a failed read.
  if (format.failure.status != 0) return format.failure;
  return read_packet_member(request, format.found);
}

struct BoundCase {
  const char* what;
  std::string packet;  // "zoo" or "arj"
  std::vector<std::pair<std::string, std::string>> scripts;
  // The first number is the small one where a tool sits idle, the second where it burns processor
  // time, so each case can meet just the bound it is about.
  ToolBounds bounds;
  std::string reason;
};

TEST(MemberBounds, StopsAToolThatStallsSpinsOrWritesTooMuch) {
  const std::string no_progress =
      "cannot unpack MESSAGES.DAT from HOST.QWK (the unpacker made no progress)";
  const std::string too_much =
      "MESSAGES.DAT in HOST.QWK is larger than its archive says: the packet is damaged";
  // The scripts use exec so that the sleeping or writing program takes the shell's place and no
  // second process is left beneath it. A zoo packet is tried with a stalled lister and a stalled
  // unpacker, and both give the same reason.
  const std::vector<BoundCase> cases{
      {"a lister that writes nothing", "zoo", {{"lsar", "exec sleep 30"}}, {200, 10}, no_progress},
      {"an unpacker that stops writing",
       "zoo",
       {{"unar", "printf PPP; exec sleep 30"}},
       {300, 10},
       no_progress},
      {"an unpacker that spins", "arj", {{"arj", "while :; do :; done"}}, {60000, 1}, no_progress},
      {"output past the declared size",
       "zoo",
       {{"unar", "exec head -c 100000 /dev/zero"}},
       {30000, 10},
       too_much},
      {"a file past the declared size",
       "arj",
       {{"arj", "exec head -c 100000 /dev/zero > \"$4\""}},
       {30000, 10},
       too_much},
  };
  const test::TempDir scratch;
  const std::optional<std::string> arj = test::make_arj(scratch.path, kMembers);
  for (const BoundCase& c : cases) {
    // Passes over this case alone; GTEST_SKIP would leave the whole test, with the zoo cases still
    // to run.
    if (c.packet == "arj" && !arj) {
      std::cout << "skipped: " << c.what << ": no arj here to pack the packet\n";
      continue;
    }
    const test::TempDir dir;
    const std::string bytes = c.packet == "arj" ? *arj : test::make_zoo(kMembers);
    MemberOutcome out;
    {
      // The inner scope puts the real PATH back before the results are checked.
      const FakeTools tools(c.scripts);
      out = take(dir.path, bytes, "MESSAGES.DAT", c.bounds);
    }
    EXPECT_EQ(out.reason, c.reason) << c.what;
    EXPECT_FALSE(fs::exists(dir.path / "MESSAGES.DAT")) << c.what;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
    // The one entry is HOST.QWK, which take wrote itself, so a partial or temporary file under
    // another name fails here too.
    EXPECT_EQ(entries, 1u) << c.what << ": only the packet is left";
  }
}

TEST(MemberBounds, NeverUnpacksAControlFileOverOneMebibyte) {
  const test::TempDir dir;
  // The shift binds tighter than the bar: 1048576 | 1 is 1048577, one byte over the limit.
  const std::string big(size_t{1} << 20 | 1, 'C');
  const MemberOutcome out =
      take(dir.path, test::make_lha({{"CONTROL.DAT", big}}), "CONTROL.DAT", {});
  EXPECT_EQ(out.reason, "CONTROL.DAT in HOST.QWK is larger than 1 MiB, not extracted");
  EXPECT_FALSE(fs::exists(dir.path / "CONTROL.DAT"));
}

// A file system of 1 MiB, in a mount namespace of the test's own, where the system
// allows one.
struct SmallDisk {
  test::TempDir dir;
  bool mounted = false;
  SmallDisk() {
    // The order matters: the namespace comes first, then its mounts are made private so that the
    // new one does not spread to the host, then the disk is mounted. A failed step stops the chain
    // and leaves mounted false.
    mounted = ::unshare(CLONE_NEWNS) == 0 &&
              ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallDisk() {
    // Unmounted before dir is destroyed, since a directory in use as a mount point cannot be
    // removed.
    if (mounted) ::umount(dir.path.c_str());
  }
};

TEST(MemberBounds, ComparesTheDeclaredSizeWithTheFreeSpaceFirst) {
  SmallDisk disk;
  if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  const test::TempDir dir;
  // 3145728 / 2 is 1572864 bytes, or 1.5 MiB, which the expected reason rounds up to 2 MiB.
  const std::string messages((size_t{3} << 20) / 2, 'M');
  // Only the target is on the small disk; the packet lies in dir and takes none of the free space.
  const MemberOutcome out = take(dir.path, test::make_lha({{"MESSAGES.DAT", messages}}),
                                 "MESSAGES.DAT", {}, disk.dir.path);
  EXPECT_EQ(out.reason, "MESSAGES.DAT in HOST.QWK needs 2 MiB, 1 MiB are free");
  EXPECT_TRUE(fs::is_empty(disk.dir.path));
}

TEST(MemberBounds, NeverPicksADirectoryOrALink) {
  if (!test::on_path("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  const test::TempDir dir;
  fs::create_directories(dir.path / "in" / "MESSAGES.DAT");
  // The link's name differs in case from the CONTROL.DAT asked for below, so it is a candidate by
  // name and has to be turned down for its type.
  fs::create_symlink("/etc/passwd", dir.path / "in" / "control.dat");
  // The archive is written one level up, so that it is not packed into itself.
  const test::ToolResult made =
      test::run_tool(dir.path / "in", {"bsdtar", "--format", "7zip", "-cf", "../p.7z", "."});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string bytes = test::read_bytes(dir.path / "p.7z");
  fs::remove_all(dir.path / "in");
  fs::remove(dir.path / "p.7z");
  // The reason is the one for a member that is not there at all.
  EXPECT_EQ(take(dir.path, bytes, "MESSAGES.DAT", {}).reason, "no member MESSAGES.DAT in HOST.QWK");
  EXPECT_EQ(take(dir.path, bytes, "CONTROL.DAT", {}).reason, "no member CONTROL.DAT in HOST.QWK");
}

TEST(MemberBounds, RefusesAnEncryptedMember) {
  const test::TempDir scratch;
  // The ZIP bytes are built in memory and are there on any host; the ARJ ones depend on a packer
  // and may be nullopt.
  std::vector<std::pair<std::string, std::optional<std::string>>> packets{
      {"ZIP", std::string(512, 'h') + test::make_zip({{"MESSAGES.DAT", std::string(300, 'P'),
                                                       test::kMethodStored, "", 1}})},
      {"ARJ",
       test::packed_by_tool(scratch.path, kMembers,
                            {"arj", "a", "-e", "-y", "-gsecret", "PACKET.ARJ"}, "PACKET.ARJ")},
  };
  for (const auto& [format, bytes] : packets) {
    if (!bytes) {
      std::cout << "skipped: no packer here makes an encrypted " << format << " packet\n";
      continue;
    }
    const test::TempDir dir;
    EXPECT_EQ(take(dir.path, *bytes, "MESSAGES.DAT", {}).reason,
              "MESSAGES.DAT in HOST.QWK is encrypted, not extracted")
        << format;
  }
}

}  // namespace
}  // namespace tl
