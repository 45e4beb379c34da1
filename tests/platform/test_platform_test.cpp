/*
 * Checks the test doubles that other tests lean on: a file layer that fails on request, a clock
 * moved by sleeping, a queue of keys and a command runner that keeps its texts. Faults are set on
 * the platform's files first, then files are opened, written and closed through the same object,
 * and the disk is read back to see what survived. The clock, key and command tests stand apart
 * from the faults and from each other.
 */
#include "support/test_platform.h"

#include <gtest/gtest.h>

namespace tl::test {
namespace {

// Keeps writing after a failure, so a fault that cleared itself would show in the bytes on disk.
// The first write error is returned and the close error goes out separately; when the create
// itself fails, close_error is left as it was.
FileError write_blocks(Files& files, const std::string& path, int blocks, FileError& close_error) {
  std::unique_ptr<OutputFile> out;
  if (FileError e = files.create_output(path, out)) return e;
  FileError first = kNoError;
  for (int i = 0; i < blocks; ++i) {
    const FileError e = out->write(std::string(128, static_cast<char>('a' + i)));
    if (e && !first) first = e;
  }
  close_error = out->close();
  return first;
}

TEST(FaultyFiles, WriteFailsFromTheFaultsByteOnAndKeepsFailing) {
  TestPlatform tp;
  // Blocks are 128 bytes, so the limit of 200 lets the first one through and 72 bytes of the
  // second. The lower-case name must match NODE.MSG.
  tp.files.faults.push_back({Fault::Op::write, "node.msg", kErrDiskFull, 200});
  FileError close_error = kNoError;
  EXPECT_EQ(write_blocks(tp.files, "NODE.MSG", 3, close_error), kErrDiskFull);
  EXPECT_EQ(close_error, kErrDiskFull);
  // The bytes before the fault reached the disk, as with a real full disk.
  EXPECT_EQ(tp.read_file("NODE.MSG"), std::string(128, 'a') + std::string(72, 'b'));
  // Other files are untouched by the fault.
  EXPECT_EQ(write_blocks(tp.files, "OTHER.MSG", 3, close_error), kNoError);
  EXPECT_EQ(close_error, kNoError);
}

TEST(FaultyFiles, FailedReplacementKeepsTheOldFile) {
  TestPlatform tp;
  tp.write_file("HOST.DUP", "old");
  for (const Fault::Op op : {Fault::Op::write, Fault::Op::close}) {
    tp.files.faults = {{op, "HOST.DUP", kErrDiskFull, 1}};
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(tp.files.replace_output("host.dup", out), kNoError);
    // The write result is not checked, since one round fails here and the other only at close; in
    // both, close must report the error.
    out->write("new content");
    EXPECT_EQ(out->close(), kErrDiskFull);
    // The writer is destroyed before the old content is checked, so its destructor is covered too.
    out.reset();
    EXPECT_EQ(tp.read_file("HOST.DUP"), "old");
  }
}

TEST(FaultyFiles, OpenCreateAndRemoveFaults) {
  TestPlatform tp;
  tp.write_file("MESSAGES.DAT", "x");
  tp.files.faults = {{Fault::Op::open_input, "messages.dat", kErrDeviceIo},
                     {Fault::Op::create, "TARNLINK.BUF", kErrPermission},
                     {Fault::Op::remove, "MESSAGES.DAT", kErrPermission}};
  std::unique_ptr<InputFile> in;
  std::unique_ptr<OutputFile> out;
  // The leading backslash and the upper case must not keep the path from matching the fault's
  // plain name.
  EXPECT_EQ(tp.files.open_input("\\MESSAGES.DAT", in), kErrDeviceIo);
  EXPECT_EQ(tp.files.create_output("TARNLINK.BUF", out), kErrPermission);
  // A create fault also stops a replacement from being opened.
  EXPECT_EQ(tp.files.replace_output("TARNLINK.BUF", out), kErrPermission);
  EXPECT_EQ(tp.files.remove("MESSAGES.DAT"), kErrPermission);
  EXPECT_TRUE(tp.exists("MESSAGES.DAT"));
  EXPECT_FALSE(tp.exists("TARNLINK.BUF"));
}

TEST(JumpingClock, SleepsMoveOneTickAndWrapAtMidnight) {
  JumpingClock clock;
  // Starts one and a half ticks before midnight: the first sleep leaves half a tick of the day,
  // the second lands half a tick into the next.
  clock.set(86400.0 - 1.5 / kTicksPerSecond);
  clock.sleep_tick();
  EXPECT_GT(clock.clock_of_day(), 86399.0);
  clock.sleep_tick();
  EXPECT_NEAR(clock.clock_of_day(), 0.5 / kTicksPerSecond, 1e-6);
  EXPECT_EQ(clock.sleeps, 2);
  // 9.9 seconds read as 9, because the calendar time drops the fraction: 13:05:09 becomes 130509.
  clock.set(13 * 3600 + 5 * 60 + 9.9);
  const CalendarTime t = clock.now();
  EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 130509);
  EXPECT_EQ(t.year, clock.date.year);
}

TEST(ScriptedKeys, GivesKeysInOrderThenEnds) {
  ScriptedKeys keys;
  keys.type("a\r");
  // A two-byte key goes in by press as one key, where type gives a key for each character.
  keys.press(std::string("\0H", 2));
  EXPECT_FALSE(keys.input_ended());
  EXPECT_EQ(keys.read_key(), "a");
  EXPECT_EQ(keys.read_key(), "\r");
  EXPECT_EQ(keys.read_key(), std::string("\0H", 2));
  EXPECT_TRUE(keys.input_ended());
  EXPECT_EQ(keys.read_key(), "");
}

TEST(RecordingCommands, RecordsTextsAndUsesTheHandler) {
  TestPlatform tp;
  tp.commands.handler = [](const std::string& text, CommandReport&) {
    return text == "pkzip" ? 0 : 3;
  };
  EXPECT_EQ(tp.platform().commands.run("pkzip"), 0);
  EXPECT_EQ(tp.platform().commands.run("other"), 3);
  EXPECT_EQ(tp.commands.texts, (std::vector<std::string>{"pkzip", "other"}));
}

}  // namespace
}  // namespace tl::test
