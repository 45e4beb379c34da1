// A full disk on a real filesystem: a tmpfs of a few pages, mounted in a mount
// namespace of the test's own (so nothing outside the test ever sees it), under the
// real binary's current directory or its work path.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include "reliability.h"

namespace tl::reliability {
namespace {

constexpr int kCannotMount = 77;

struct SmallDisk {
  fs::path mount_point;
  const char* size;         // tmpfs size option
  fs::path copy_after_run;  // where the small disk's files are copied before it goes
};

// Runs the binary in dir with a tmpfs on disk.mount_point; returns its exit status, or
// kCannotMount when this machine does not let the test mount one. The setup callback
// runs inside, after the mount, to lay out files there.
int run_on_small_disk(const SmallDisk& disk, const fs::path& dir,
                      const std::vector<std::string>& args, const fs::path& output,
                      const std::function<void()>& setup) {
  const pid_t helper = ::fork();
  if (helper < 0) throw std::runtime_error("fork failed");
  if (helper == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(kCannotMount);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kCannotMount);
    if (::mount("tmpfs", disk.mount_point.c_str(), "tmpfs", 0,
                (std::string("size=") + disk.size).c_str()) != 0) {
      ::_exit(kCannotMount);
    }
    setup();
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Child child;
    start_binary(child, dir, args, {}, -1, out);
    const int status = child.wait();
    if (!disk.copy_after_run.empty()) {
      fs::create_directories(disk.copy_after_run);
      for (const auto& e : fs::directory_iterator(disk.mount_point))
        fs::copy(e.path(), disk.copy_after_run / e.path().filename(), fs::copy_options::recursive);
    }
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kOldDupes = " 1 Dupes\r\nHOST\r\nAN OLD KEY 1 2 3\r\n";

std::string host_paths_file(const fs::path& root, const std::string& work) {
  PathsFile paths = test::run_paths("Node Tag", "NODE");
  paths.qwk_path = (root / "qwk").string() + "/";
  paths.rep_path = (root / "rep").string() + "/";
  paths.work_path = work;
  return test::paths_file_bytes(paths, "THE USER");
}

// A run whose current directory is a disk of 64 KiB, the packets outside it; the
// small disk's files are copied to `after` when the run has ended.
struct SmallCurrentDirectory {
  TempDir root;
  fs::path run = root.path / "run";
  fs::path after = root.path / "after";
  std::string paths = host_paths_file(root.path, "\\");
  std::string setup = setup_file(/*dupe_checking=*/1);

  // The run's exit status, or kCannotMount.
  int convert(const std::string& packet) {
    fs::create_directories(run);
    fs::create_directories(root.path / "rep");
    write_bytes(root.path / "qwk" / "HOST.QWK", packet);
    return run_on_small_disk({run, "64k", after}, run, {"HOST", "I"}, root.path / "OUT", [&] {
      write_bytes(run / "TARNLINK.DAT", paths);
      write_bytes(run / "HOST.CFG", setup);
      write_bytes(run / "HOST.DUP", kOldDupes);
    });
  }
  std::string out() const { return read_bytes(root.path / "OUT"); }
};

// The current directory fills while the reply message file is written: room for
// the unpacked message file, not for the reply made from it as well.
TEST(RealFullDisk, WhileWritingTheReplyKeepsTheSavedFiles) {
  SmallCurrentDirectory disk;
  const int status = disk.convert(qwk_packet(message_file(100)));
  if (status == kCannotMount) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";

  const std::string out = disk.out();
  EXPECT_EQ(status, kStatusFailed) << out;
  EXPECT_NE(out.find(" 61 Disk Full"), std::string::npos) << out;
  EXPECT_NE(out.find("Closing open files and droping to DOS"), std::string::npos);
  EXPECT_EQ(read_bytes(disk.after / "HOST.DUP"), kOldDupes);
  EXPECT_EQ(read_bytes(disk.after / "HOST.CFG"), disk.setup);
  EXPECT_EQ(read_bytes(disk.after / "TARNLINK.DAT"), disk.paths);
  EXPECT_EQ(entries(disk.root.path / "rep"), std::vector<std::string>{});
  for (const std::string& name : entries(disk.after))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
}

// The current directory has no room for the message file: its declared size is held
// against the free space before anything is written, the log says so, naming the
// member and the packet, and nothing half-extracted is left.
TEST(RealFullDisk, WhileExtractingSaysSoInTheLog) {
  SmallCurrentDirectory disk;
  const std::string packet = qwk_packet(message_file(2000));
  const int status = disk.convert(packet);
  if (status == kCannotMount) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";

  const std::string out = disk.out();
  EXPECT_EQ(status, kStatusFailed) << out;
  EXPECT_NE(out.find("Can not unzip"), std::string::npos) << out;
  const std::string log = read_bytes(disk.after / "TARNLINK.LOG");
  EXPECT_TRUE(log.starts_with("pkunzip: MESSAGES.DAT in HOST.QWK needs 1 MiB, 0 MiB are free\r\n"))
      << log;
  EXPECT_EQ(read_bytes(disk.after / "HOST.DUP"), kOldDupes);
  EXPECT_EQ(read_bytes(disk.root.path / "qwk" / "HOST.QWK"), packet);
  EXPECT_EQ(entries(disk.root.path / "rep"), std::vector<std::string>{});
  for (const std::string& name : entries(disk.after)) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    EXPECT_NE(name, "MESSAGES.DAT");
  }
}

// A work path on a disk too small for one message's work file.
TEST(RealFullDisk, OnTheWorkPathStopsTheRun) {
  TempDir root;
  const fs::path run = root.path / "run";
  lay_out_run(run, setup_file(/*dupe_checking=*/1));
  write_bytes(run / "HOST.DUP", kOldDupes);
  std::string long_text;
  for (int i = 0; i < 200; ++i)
    long_text += "A line of a long message, number " + std::to_string(i) + "\n";
  write_bytes(run / "qwk" / "HOST.QWK",
              qwk_packet(packet_header() + message(1, long_text) + message(1, "short\n")));

  const int status =
      run_on_small_disk({run / "work", "4k", {}}, run, {"HOST", "I"}, root.path / "OUT", [] {});
  if (status == kCannotMount) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";

  const std::string out = read_bytes(root.path / "OUT");
  EXPECT_EQ(status, kStatusFailed) << out;
  EXPECT_NE(out.find(" 61 Disk Full"), std::string::npos) << out;
  EXPECT_EQ(read_bytes(run / "HOST.DUP"), kOldDupes);
  EXPECT_FALSE(fs::exists(run / "rep" / "NODE.REP"));
}

// A REP path too small for the packet: the zipper fails, no part of a packet is left
// there, and the reply messages and the duplicate history wait for the next run.
TEST(RealFullDisk, OnTheRepPathLeavesNoHalfPacket) {
  TempDir root;
  const fs::path run = root.path / "run";
  lay_out_run(run, setup_file(/*dupe_checking=*/1));
  write_bytes(run / "HOST.DUP", kOldDupes);
  write_bytes(run / "qwk" / "HOST.QWK", qwk_packet(message_file(2000)));

  const int status =
      run_on_small_disk({run / "rep", "8k", {}}, run, {"HOST", "I"}, root.path / "OUT", [] {});
  if (status == kCannotMount) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";

  const std::string out = read_bytes(root.path / "OUT");
  EXPECT_EQ(status, kStatusFailed) << out;
  EXPECT_NE(out.find("Can not zip"), std::string::npos) << out;
  EXPECT_NE(read_bytes(run / "TARNLINK.LOG").find("pkzip: cannot write REP\\NODE.REP: disk full"),
            std::string::npos)
      << read_bytes(run / "TARNLINK.LOG");
  EXPECT_EQ(entries(run / "rep"), std::vector<std::string>{});
  EXPECT_EQ(read_bytes(run / "NODE.MSG").size(), 128u * (1 + 2000 * 3));
  EXPECT_EQ(read_bytes(run / "HOST.DUP"), kOldDupes);
}

}  // namespace
}  // namespace tl::reliability
