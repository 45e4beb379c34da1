#include "archive/unpacking_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/test_platform.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Bytes that show where they came from: byte i is i's low byte.
std::string numbered(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

// Writes the bytes a few at a time, giving the reader every chance to catch up with
// it, then closes the file unless told to fail after them.
MemberWork trickle(const std::string& bytes, size_t piece, bool fail_at_end = false) {
  return [bytes, piece, fail_at_end](OutputFile& out) -> MemberOutcome {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      if (FileError e = out.write(std::string_view(bytes).substr(at, piece))) {
        return {50, "write failed " + std::to_string(e)};
      }
      std::this_thread::yield();
    }
    if (fail_at_end) return {2, "bad CRC"};
    if (out.close() != kNoError) return {50, "close failed"};
    return {};
  };
}

struct Read {
  std::string bytes;
  size_t short_blocks = 0;  // reads that came back short before the end
  bool at_end = false;
};

// Reads the file in blocks of 128 bytes, as the message loop does, until a short one.
Read read_blocks(InputFile& file) {
  Read r;
  char block[128];
  for (;;) {
    size_t got = 0;
    EXPECT_EQ(file.read(block, sizeof block, got), kNoError);
    r.bytes.append(block, got);
    if (got < sizeof block) break;
  }
  r.at_end = file.at_end();
  return r;
}

// The reader of a file still written never takes a pause of its writer for the
// end: every block comes whole up to the declared size, in the writer's order,
// whatever the sizes of its pieces; the member then takes its name.
TEST(UnpackingBehind, ReadsWaitForTheWriterAndNeverEndEarly) {
  struct Case {
    size_t size;
    size_t piece;
  } cases[] = {{300000, 1000}, {200000, 65536}, {128 * 700, 1}, {65536 * 2, 65536}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " in pieces of " + std::to_string(c.piece));
    test::TestPlatform tp;
    const std::string bytes = numbered(c.size);
    std::shared_ptr<UnpackingBehind> unpacking;
    ASSERT_EQ(UnpackingBehind::open(tp.files, "MESSAGES.DAT", c.size, unpacking), kNoError);
    std::unique_ptr<InputFile> file = unpacking->reader();
    ASSERT_TRUE(file);
    EXPECT_FALSE(unpacking->reader()) << "a second reader";
    EXPECT_EQ(file->size(), static_cast<int64_t>(c.size));
    ASSERT_TRUE(unpacking->start(trickle(bytes, c.piece)));

    const Read r = read_blocks(*file);
    EXPECT_EQ(r.bytes.size(), c.size);
    EXPECT_TRUE(r.bytes == bytes);
    EXPECT_TRUE(r.at_end);
    const MemberOutcome outcome = unpacking->finish();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.placed, (tp.dir / "MESSAGES.DAT").string());
    EXPECT_TRUE(tp.read_file("MESSAGES.DAT") == bytes);
    EXPECT_EQ(names_in(tp.dir), std::vector<std::string>{"MESSAGES.DAT"});
  }
}

// A member that fails, after all its bytes or part way, ends the reader where its
// bytes end; its verdict comes at the finish, and nothing of it stays on disk.
TEST(UnpackingBehind, AFailedMemberEndsTheReaderAndLeavesNothing) {
  test::TestPlatform tp;
  const std::string bytes = numbered(100000);
  std::shared_ptr<UnpackingBehind> unpacking;
  // Declared longer than the bytes that come: the reader stops where they do.
  ASSERT_EQ(UnpackingBehind::open(tp.files, "MESSAGES.DAT", 150000, unpacking), kNoError);
  std::unique_ptr<InputFile> file = unpacking->reader();
  ASSERT_TRUE(unpacking->start(trickle(bytes, 3000, /*fail_at_end=*/true)));

  const Read r = read_blocks(*file);
  EXPECT_TRUE(r.bytes == bytes) << r.bytes.size();
  EXPECT_TRUE(r.at_end);
  const MemberOutcome outcome = unpacking->finish();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.reason, "bad CRC");
  EXPECT_TRUE(names_in(tp.dir).empty());
}

// Dropping the reader stops a writer that would not end by itself, and its
// temporary file goes with it; so does an unpacking never started.
TEST(UnpackingBehind, DroppingTheReaderStopsTheWriterAndLeavesNothing) {
  test::TestPlatform tp;
  std::atomic<bool> writing{false};
  std::shared_ptr<UnpackingBehind> unpacking;
  ASSERT_EQ(UnpackingBehind::open(tp.files, "MESSAGES.DAT", uint64_t{1} << 40, unpacking),
            kNoError);
  std::unique_ptr<InputFile> file = unpacking->reader();
  ASSERT_TRUE(unpacking->start([&writing](OutputFile& out) -> MemberOutcome {
    const std::string piece(4096, 'x');
    while (out.write(piece) == kNoError) writing = true;
    return {50, "cannot write"};
  }));
  char block[128];
  size_t got = 0;
  EXPECT_EQ(file->read(block, sizeof block, got), kNoError);
  EXPECT_EQ(got, sizeof block);
  EXPECT_TRUE(writing);
  EXPECT_FALSE(names_in(tp.dir).empty()) << "no file in the making";
  file.reset();
  EXPECT_TRUE(names_in(tp.dir).empty());
  EXPECT_NE(unpacking->finish().status, 0);

  std::shared_ptr<UnpackingBehind> unstarted;
  ASSERT_EQ(UnpackingBehind::open(tp.files, "MESSAGES.DAT", 10, unstarted), kNoError);
  unstarted->reader().reset();
  EXPECT_TRUE(names_in(tp.dir).empty());
}

}  // namespace
}  // namespace tl
