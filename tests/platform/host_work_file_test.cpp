/*
 * Runs a WorkFile against a real temporary directory and checks both what it returns and what is
 * left on disk. A test opens the file through Files, then goes through restart, write, flush and
 * read, since restart is what separates one message from the next. The remaining tests look at the
 * entry itself with stat, links and renames: its mode, who may hold it, and which entry removal
 * touches. Holding the WorkFile object holds the lock, so resetting the pointer is a step of the
 * tests and not just cleanup.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host_files.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// Spelled the DOS way; the host layer has to turn it into WORK/TARNLINK.BUF below the test
// directory, which is where path() looks.
constexpr const char* kWorkFile = "WORK\\TARNLINK.BUF";

class WorkFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(tp.dir / "WORK"); }

  fs::path path() const { return tp.dir / "WORK" / "TARNLINK.BUF"; }
  FileError open(std::unique_ptr<WorkFile>& out) { return files->open_work_file(kWorkFile, out); }

  // Declared before files, whose initializer reads tp.dir; members are built in declaration order,
  // so swapping the two would use tp before it exists.
  test::TestPlatform tp;
  std::unique_ptr<Files> files = make_host_files(tp.dir.string());
};

// Reads from offset 0 until a read gives no bytes. The offset moves by a full 128 whatever got
// says, so this relies on only the last block being short: 300 bytes come as 128, 128 and 44, and
// the read at 384 ends the loop. A failed read ends it too, and then shows up as a text that is
// too short.
std::string read_all(WorkFile& file) {
  std::string back;
  char block[128];
  size_t got = 0;
  for (int64_t at = 0; file.read(at, block, sizeof block, got) == kNoError && got > 0; at += 128) {
    back.append(block, got);
  }
  return back;
}

TEST_F(WorkFileTest, IsPrivateAndGivesBackEachMessageAsWritten) {
  write_bytes(path(), "a leftover of an earlier run, readable by all");
  ::chmod(path().c_str(), 0644);
  struct stat before;
  ASSERT_EQ(::stat(path().c_str(), &before), 0);
  std::unique_ptr<WorkFile> work;
  ASSERT_EQ(open(work), kNoError);
  struct stat now;
  ASSERT_EQ(::stat(path().c_str(), &now), 0);
  // The same inode proves the old entry was opened and tightened to 0600, not replaced by a new
  // file.
  EXPECT_EQ(now.st_ino, before.st_ino) << "the leftover is reused";
  EXPECT_EQ(now.st_mode & 07777, 0600u);

  // Longer than the buffer, in blocks and in one piece, then a short one after it.
  std::string long_message;
  // Running numbers make the blocks differ, so a block lost, repeated or out of place changes the
  // text.
  for (int i = 0; long_message.size() < 200000; ++i) long_message += std::to_string(i) + ' ';
  for (const bool in_blocks : {true, false}) {
    SCOPED_TRACE(in_blocks);
    work->restart();
    if (in_blocks) {
      for (size_t at = 0; at < long_message.size(); at += 128)
        ASSERT_EQ(work->write(std::string_view(long_message).substr(at, 128)), kNoError);
    } else {
      ASSERT_EQ(work->write(long_message), kNoError);
    }
    ASSERT_EQ(work->flush(), kNoError);
    EXPECT_EQ(work->size(), static_cast<int64_t>(long_message.size()));
    EXPECT_EQ(read_all(*work), long_message);
  }
  // This time there is no flush before reading, so read and size must also account for bytes just
  // written.
  work->restart();
  ASSERT_EQ(work->write("short"), kNoError);
  EXPECT_EQ(read_all(*work), "short") << "bytes of the longer message before are never read";
  EXPECT_EQ(work->size(), 5);
}

// Messages held in memory whole, ones that pass through the file, and ones that
// need the file to grow, in turn: each reads back as written, from any offset.
TEST_F(WorkFileTest, GivesBackMessagesOfEverySizeInTurn) {
  std::unique_ptr<WorkFile> work;
  ASSERT_EQ(open(work), kNoError);
  // 65535, 65536 and 65537 lie on both sides of 64 KiB, and small sizes follow large ones so that
  // stale bytes of a longer message would show.
  const size_t sizes[] = {300, 100, 70000, 40, 65536, 65535, 65537, 7, 200000, 1000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    std::string message;
    while (message.size() < sizes[i]) message += std::to_string(i * 1000003 + message.size());
    // The loop above can overshoot by a few digits; this trims to the exact size. The index i in
    // the numbers gives each message its own content.
    message.resize(sizes[i]);
    work->restart();
    for (size_t at = 0; at < message.size(); at += 128)
      ASSERT_EQ(work->write(std::string_view(message).substr(at, 128)), kNoError);
    ASSERT_EQ(work->flush(), kNoError);
    EXPECT_EQ(read_all(*work), message);
    char piece[50];
    size_t got = 0;
    // Mostly not a multiple of the 128 byte write size: for 300 it is 150, inside the second
    // block. For 7 it is 3, and the read must stop after the 4 bytes left.
    const int64_t middle = static_cast<int64_t>(message.size() / 2);
    ASSERT_EQ(work->read(middle, piece, sizeof piece, got), kNoError);
    EXPECT_EQ(std::string(piece, got), message.substr(message.size() / 2, sizeof piece));
  }
}

TEST_F(WorkFileTest, MadeWhenMissingInTheCaseOfTheNameFound) {
  std::unique_ptr<WorkFile> work;
  ASSERT_EQ(open(work), kNoError);
  struct stat st;
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // However the run ends, its work file goes with it.
  work.reset();
  EXPECT_FALSE(fs::exists(path()));
  // A leftover in another case (a run killed outright) is the one reused.
  tp.write_file("WORK/tarnlink.buf", "left");
  fs::permissions(tp.dir / "WORK" / "tarnlink.buf", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(open(work), kNoError);
  // Relies on a file system that tells case apart; there, a missing upper-case name means no
  // second file was made.
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_TRUE(fs::exists(tp.dir / "WORK" / "tarnlink.buf"));
}

// Nothing is written through a link or into a file another user or another name
// could read; the entry is left as it was.
TEST_F(WorkFileTest, RefusesAnEntryThatIsNotThisUsersOwnPlainFile) {
  const fs::path victim = tp.dir / "victim";
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
  };
  const Case cases[] = {
      {"link to a file",
       [&](const fs::path& p) { return ::symlink(victim.c_str(), p.c_str()) == 0; }},
      {"link to nothing",
       [&](const fs::path& p) { return ::symlink((tp.dir / "nothing").c_str(), p.c_str()) == 0; }},
      {"directory", [](const fs::path& p) { return fs::create_directory(p); }},
      {"named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"second name", [&](const fs::path& p) { return ::link(victim.c_str(), p.c_str()) == 0; }},
      {"another user's",
       [&](const fs::path& p) {
         write_bytes(p, "someone else's");
         return ::chown(p.c_str(), 65534, 65534) == 0 && ::chmod(p.c_str(), 0666) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(victim, "not to be written");
    ::chmod(victim.c_str(), 0644);
    // A step can fail halfway: without root, the file for the chown case is already written when
    // chown refuses, so the entry is cleared before moving on.
    if (!c.make(path())) {
      std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made by this user (root can)\n";
      fs::remove_all(path());
      continue;
    }
    std::unique_ptr<WorkFile> work;
    const FileError e = open(work);
    // A kernel that guards files in sticky directories refuses another user's itself.
    EXPECT_TRUE(e == kErrAccess || e == kErrPermission) << e;
    EXPECT_EQ(work, nullptr);
    EXPECT_EQ(read_bytes(victim), "not to be written");
    struct stat st;
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Creating through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(tp.dir / "nothing"));
    if (std::string(c.what) == "another user's") {
      EXPECT_EQ(read_bytes(path()), "someone else's");
    }
    // Removes a link itself and not its target, leaving the name free for the next case.
    fs::remove_all(path());
  }
}

TEST_F(WorkFileTest, IsLockedAgainstRunsFromOtherDirectoriesSharingTheWorkPath) {
  const std::string shared = (tp.dir / "WORK" / "TARNLINK.BUF").string();
  TempDir other;
  std::unique_ptr<Files> other_files = make_host_files(other.path.string());
  std::unique_ptr<WorkFile> first, second;
  ASSERT_EQ(files->open_work_file(shared, first), kNoError);
  ASSERT_EQ(first->write("the first run's message"), kNoError);
  ASSERT_EQ(first->flush(), kNoError);

  // The two Files have different base directories, so the refusal must come from the shared file
  // itself and not from anything kept per directory.
  EXPECT_EQ(other_files->open_work_file(shared, second), kErrFileExists);
  EXPECT_EQ(other_files->open_work_file("/" + shared.substr(1), second), kErrFileExists);
  EXPECT_EQ(second, nullptr);
  // The refused opens must not have truncated the file the first run still holds.
  EXPECT_EQ(read_bytes(path()), "the first run's message");

  // Gives up the lock and removes the file, so the open below creates it anew.
  first.reset();
  EXPECT_EQ(other_files->open_work_file(shared, second), kNoError);
}

TEST_F(WorkFileTest, RemovesOnlyTheFileItLocked) {
  std::unique_ptr<WorkFile> work;
  ASSERT_EQ(open(work), kNoError);
  EXPECT_EQ(work->remove(), kNoError);
  EXPECT_FALSE(fs::exists(path()));
  // The object is still open, but its name is already gone, which is reported and not taken as
  // success.
  EXPECT_EQ(work->remove(), kErrFileNotFound);

  ASSERT_EQ(open(work), kNoError);
  // The locked file lives on as "moved" while a different one takes its name. Removal must
  // therefore compare the file found with the one held, since going by name alone would delete the
  // newcomer.
  fs::rename(path(), tp.dir / "moved");
  write_bytes(path(), "another file under the name");
  EXPECT_EQ(work->remove(), kErrFileNotFound);
  EXPECT_EQ(read_bytes(path()), "another file under the name");
}

}  // namespace
}  // namespace tl
