#include "platform/set_aside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "support/test_helpers.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

using test::read_bytes;
using test::write_bytes;

// The names in dir but for the user's lock file, which placing a file makes and keeps.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != user_lock_name()) out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An old packet, dated so that its set-aside name is known.
void old_packet(const fs::path& path, const std::string& bytes, time_t mtime) {
  write_bytes(path, bytes);
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

constexpr time_t kNoon =
    1798113600;  // a fixed moment; its local spelling comes from set_aside_name

TEST(SetAside, NewPacketTakesThePlaceAndEveryOldOneIsKept) {
  struct Case {
    const char* label;
    std::vector<std::string> old_names;  // present before, each with its own bytes
  } cases[] = {
      {"nothing there", {}},
      {"an old packet", {"NODE.REP"}},
      {"an old packet in another case too", {"NODE.REP", "node.rep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    for (const std::string& n : c.old_names) old_packet(dir.path / n, "old " + n, kNoon);
    write_bytes(dir.path / "new.tmp", "new");
    std::vector<std::string> kept;
    ASSERT_EQ(place_setting_aside((dir.path / "new.tmp").string(), (dir.path / "NODE.REP").string(),
                                  kept),
              kNoError);
    EXPECT_EQ(read_bytes(dir.path / "NODE.REP"), "new");
    ASSERT_EQ(kept.size(), c.old_names.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      const std::string name = fs::path(kept[i]).filename().string();
      EXPECT_EQ(name, set_aside_name(name.substr(0, 8), kNoon));
      EXPECT_EQ(read_bytes(kept[i]), "old " + name.substr(0, 8));
    }
    EXPECT_EQ(names(dir.path).size(), 1 + c.old_names.size()) << "no temporary file stays";
  }
}

TEST(SetAside, AClashOfNamesCountsOnAndReplacesNothing) {
  test::TempDir dir;
  const std::string stamp = set_aside_name("NODE.REP", kNoon);
  write_bytes(dir.path / stamp, "kept earlier");
  old_packet(dir.path / "NODE.REP", "one", kNoon);
  std::vector<std::string> kept;
  ASSERT_EQ(set_aside_entries(dir.path.string(), "NODE.REP", kept), kNoError);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::path(kept[0]).filename().string(), stamp + "-2");
  EXPECT_EQ(read_bytes(dir.path / stamp), "kept earlier");
  EXPECT_EQ(read_bytes(kept[0]), "one");
  EXPECT_FALSE(fs::exists(dir.path / "NODE.REP"));
}

TEST(SetAside, ALinkGoesAsItselfAndAnotherKindOfEntryIsRefused) {
  test::TempDir dir;
  write_bytes(dir.path / "target", "not ours");
  fs::create_symlink(dir.path / "target", dir.path / "node.msg");
  std::vector<std::string> kept;
  ASSERT_EQ(set_aside_entries(dir.path.string(), "NODE.MSG", kept), kNoError);
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "node.msg")));
  EXPECT_EQ(read_bytes(dir.path / "target"), "not ours");

  fs::create_directory(dir.path / "NODE.REP");
  write_bytes(dir.path / "new.tmp", "new");
  EXPECT_EQ(
      place_setting_aside((dir.path / "new.tmp").string(), (dir.path / "NODE.REP").string(), kept),
      75);
  EXPECT_TRUE(fs::is_directory(dir.path / "NODE.REP"));
  EXPECT_EQ(read_bytes(dir.path / "new.tmp"), "new") << "the new packet is not lost either";
}

// A refusal moves nothing: an old packet beside a directory in a case variant's
// place stays where it is, whichever of the two the directory lists first.
TEST(SetAside, ARefusedEntryLeavesTheOtherOldFilesInPlace) {
  for (const auto& [file, directory] :
       {std::pair{"NODE.REP", "node.rep"}, std::pair{"node.rep", "NODE.REP"}}) {
    SCOPED_TRACE(file);
    test::TempDir dir;
    write_bytes(dir.path / file, "old");
    fs::create_directory(dir.path / directory);
    std::vector<std::string> kept;
    EXPECT_EQ(set_aside_entries(dir.path.string(), "NODE.REP", kept), 75);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(read_bytes(dir.path / file), "old");
    EXPECT_EQ(names(dir.path).size(), 2u);
  }
}

// However many names an earlier run (or another user) has taken, the next free one is
// found: no fixed limit stops the run.
TEST(SetAside, AThousandTakenNamesAreCountedPast) {
  test::TempDir dir;
  const std::string stamp = set_aside_name("NODE.REP", kNoon);
  write_bytes(dir.path / stamp, "taken");
  for (int n = 2; n <= 1000; ++n)
    write_bytes(dir.path / (stamp + "-" + std::to_string(n)), "taken");
  old_packet(dir.path / "NODE.REP", "one", kNoon);
  std::vector<std::string> kept;
  ASSERT_EQ(set_aside_entries(dir.path.string(), "NODE.REP", kept), kNoError);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::path(kept[0]).filename().string(), stamp + "-1001");
  EXPECT_EQ(read_bytes(kept[0]), "one");
}

// Two runs of one user share a REP directory on a file system without
// RENAME_NOREPLACE, where a rename is a link and an unlink. Run B places its packet
// while run A sits between the link and the unlink of its set-aside: B waits for A's
// lock, and no packet is lost, the old one included.
TEST(SetAside, TwoRunsSharingTheDirectoryLoseNoPacketBetweenLinkAndUnlink) {
  test::TempDir dir;
  old_packet(dir.path / "NODE.REP", "old", kNoon);
  write_bytes(dir.path / "a.tmp", "packet of run A");
  write_bytes(dir.path / "b.tmp", "packet of run B");
  const std::string target = (dir.path / "NODE.REP").string();
  std::future<FileError> run_b;
  take_link_way_for_tests([&] {
    run_b = std::async(std::launch::async, [&] {
      std::vector<std::string> kept;
      return place_setting_aside((dir.path / "b.tmp").string(), target, kept);
    });
    // B has all the time it needs to finish, were it not held.
    run_b.wait_for(std::chrono::milliseconds(500));
  });
  std::vector<std::string> kept_a;
  const FileError run_a = place_setting_aside((dir.path / "a.tmp").string(), target, kept_a);
  take_link_way_for_tests({});
  ASSERT_TRUE(run_b.valid()) << "the pause never came";
  EXPECT_EQ(run_b.get(), kNoError);
  EXPECT_EQ(run_a, kNoError);

  std::vector<std::string> contents;
  for (const std::string& name : names(dir.path)) contents.push_back(read_bytes(dir.path / name));
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"old", "packet of run A", "packet of run B"}));
  EXPECT_EQ(read_bytes(dir.path / "NODE.REP"), "packet of run B");
}

}  // namespace
}  // namespace tl
