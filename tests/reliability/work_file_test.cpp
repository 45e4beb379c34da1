// The work file: one run at a time on a work path, and never another user's file
// or a link written into.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_files.h"
#include "reliability.h"

namespace tl::reliability {
namespace {

// Files a run must not touch when it is refused: what an earlier run left behind.
void leave_earlier_files(const fs::path& dir) {
  write_bytes(dir / "TARNLINK.LOG", "the last run's log");
  write_bytes(dir / "MESSAGES.DAT", "the last run's messages");
  write_bytes(dir / "NODE.MSG", "replies a failed packing kept");
  write_bytes(dir / "rep" / "NODE.REP", "the last run's packet");
}

// A run stopped past its packet test adds its summary line to the old log.
void expect_earlier_files(const fs::path& dir, bool summed_up = false) {
  const std::string log = read_bytes(dir / "TARNLINK.LOG");
  if (summed_up) {
    EXPECT_TRUE(log.starts_with("the last run's logTARNLINK summary: HOST I ")) << log;
    EXPECT_TRUE(log.ends_with(")\r\n")) << log;
  } else {
    EXPECT_EQ(log, "the last run's log");
  }
  EXPECT_EQ(read_bytes(dir / "MESSAGES.DAT"), "the last run's messages");
  EXPECT_EQ(read_bytes(dir / "NODE.MSG"), "replies a failed packing kept");
  EXPECT_EQ(read_bytes(dir / "rep" / "NODE.REP"), "the last run's packet");
}

size_t count_of(const std::string& text, const std::string& words) {
  size_t n = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

// Two run directories whose paths files name the same work path: while one run
// converts, the other is refused and changes nothing, its own directory included.
TEST(WorkFileLock, ARunFromAnotherDirectorySharingTheWorkPathIsRefused) {
  TempDir shared;
  const std::string work = fs::absolute(shared.path).lexically_normal().string() + "/";
  TempDir first, second;
  for (const TempDir* d : {&first, &second}) {
    lay_out_run(d->path);
    write_bytes(d->path / "TARNLINK.DAT", paths_file("NODE", work));
    write_bytes(d->path / "qwk" / "HOST.QWK", qwk_packet(message_file(2)));
  }
  leave_earlier_files(second.path);
  const std::vector<std::string> before = entries(second.path);

  // The first run, mid-conversion.
  std::unique_ptr<Files> files = make_host_files(first.path.string());
  std::unique_ptr<WorkFile> held;
  ASSERT_EQ(files->open_work_file(work + "TARNLINK.BUF", held), kNoError);
  ASSERT_EQ(held->write("the first run's message"), kNoError);
  ASSERT_EQ(held->flush(), kNoError);

  const test::BinaryResult refused = test::run_binary(second.path, {"HOST", "I"});
  EXPECT_EQ(refused.status, kStatusBusy) << refused.out << refused.err;
  EXPECT_EQ(count_of(refused.out, "\nAnother TARNLINK run is using the work path " + work +
                                      "; try again later\n"),
            1u)
      << refused.out;
  EXPECT_EQ(count_of(refused.out, "Another TARNLINK run"), 1u);
  EXPECT_EQ(entries(second.path), before);
  expect_earlier_files(second.path);
  EXPECT_EQ(read_bytes(shared.path / "TARNLINK.BUF"), "the first run's message");

  held.reset();
  if (!have_unzip())
    GTEST_SKIP() << "Info-ZIP unzip, which reads the reply back, is not in /usr/bin";
  const test::BinaryResult done = test::run_binary(second.path, {"HOST", "I"});
  EXPECT_EQ(done.status, kStatusDone) << done.out << done.err;
  EXPECT_TRUE(packed_reply(second.path / "rep" / "NODE.REP").has_value());
  EXPECT_FALSE(fs::exists(shared.path / "TARNLINK.BUF"));
}

struct ForeignEntry {
  const char* what;
  // Puts the entry at the work file's path; false when this user cannot.
  bool (*make)(const fs::path& work_file, const fs::path& victim);
};

void PrintTo(const ForeignEntry& c, std::ostream* os) {
  *os << c.what;
}

class ForeignWorkFile : public testing::TestWithParam<ForeignEntry> {};

TEST_P(ForeignWorkFile, StopsTheRunAndIsLeftAsItWas) {
  InProcess run;
  const fs::path work_file = run.tp.dir / "work" / "TARNLINK.BUF";
  const fs::path victim = run.tp.dir / "victim";
  write_bytes(victim, "not to be written");
  leave_earlier_files(run.tp.dir);
  if (!GetParam().make(work_file, victim)) {
    GTEST_SKIP() << "only root can give a file to another user (CI runs as root)";
  }
  const std::vector<std::string> before = entries(run.tp.dir);
  const std::string entry_bytes = read_bytes(work_file);

  EXPECT_EQ(run.run("HOST I"), kStatusFailed);
  EXPECT_TRUE(run.transcript.shows("Check Work Drive. Can't Write Buffer")) << run.transcript.text;
  EXPECT_TRUE(
      run.transcript.shows("Check Work Drive. Can't Write Buffer    Can not recover!\n"
                           "  file: " +
                           work_file.string()))
      << run.transcript.text;
  EXPECT_TRUE(run.tp.commands.texts.empty()) << "the unzipper ran";
  EXPECT_EQ(read_bytes(victim), "not to be written");
  EXPECT_EQ(read_bytes(work_file), entry_bytes);
  EXPECT_EQ(entries(run.tp.dir), before);
  expect_earlier_files(run.tp.dir, /*summed_up=*/true);
  struct stat st;
  ASSERT_EQ(::lstat(work_file.c_str(), &st), 0) << "the entry was removed";
}

INSTANTIATE_TEST_SUITE_P(
    Each, ForeignWorkFile,
    testing::Values(
        // Another user's file, writable by all, in a directory where anyone may make files.
        ForeignEntry{"AnotherUsersFile",
                     [](const fs::path& work_file, const fs::path&) {
                       write_bytes(work_file, "someone else's");
                       ::chmod(work_file.parent_path().c_str(), 01777);
                       return ::chown(work_file.c_str(), 65534, 65534) == 0 &&
                              ::chmod(work_file.c_str(), 0666) == 0;
                     }},
        ForeignEntry{"SymbolicLink",
                     [](const fs::path& work_file, const fs::path& victim) {
                       return ::symlink(victim.c_str(), work_file.c_str()) == 0;
                     }},
        ForeignEntry{"HardLink",
                     [](const fs::path& work_file, const fs::path& victim) {
                       return ::link(victim.c_str(), work_file.c_str()) == 0;
                     }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tl::reliability
