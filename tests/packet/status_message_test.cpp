/*
 * Checks post_status_message by running it on a context with fixed values and comparing the bytes
 * that reach NODE.MSG. The fixture fills in the run, the setup and the clock before each test, and
 * a test then changes only what it is about. From there post() creates the reply file, makes the
 * call, closes the file and returns its contents.
 */
#include "packet/status_message.h"

#include <gtest/gtest.h>

#include "core/formatters.h"
#include "packet/test_run.h"
#include "platform/program_end.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

class StatusMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    Context& ctx = t.ctx;
    ctx.run.direction = Direction::input;
    ctx.run.source_id = "HOST";
    ctx.run.messages_written = 5;
    ctx.run.duplicates_found = 2;
    ctx.run.process_time_text = "00:01:07";
    ctx.setup.node_sysop = "NODE OPERATOR";
    ctx.setup.status_conference = 261;
    ctx.setup.windows = 1;
    t.tp.clock.date = {2027, 3, 4, 0, 0, 0};
    // Seconds since midnight for 07:05:09; the header is expected to show 07:05, without the
    // seconds.
    t.tp.clock.set(7 * 3600 + 5 * 60 + 9);
    // Left over from the last message read: none of it may reach the status message.
    ctx.message.header.status_flag = "*";
    ctx.message.part_number = 3;
    ctx.message.disposition = MessageDisposition::duplicate_saved;
  }
  std::string post() {
    return test::reply_written(t, "NODE.MSG", [&] { post_status_message(t.ctx, t.files); });
  }
  test::TestRun t;
};

TEST_F(StatusMessage, HeaderAndBody) {
  const std::string out = post();
  ASSERT_EQ(out.size(), 2 * 128u);
  const std::string header = out.substr(0, 128);
  EXPECT_EQ(header.substr(0, 8), "  261   ");
  EXPECT_EQ(header.substr(8, 13), "03-04-2707:05");
  EXPECT_EQ(header.substr(21, 25), "NODE OPERATOR            ");
  EXPECT_EQ(header.substr(46, 25), "TARNLINK #               ");
  EXPECT_EQ(header.substr(71, 25), "Network Import Status    ");
  // Two blocks of 128 bytes: the header itself and one block of body.
  EXPECT_EQ(header.substr(116, 6), " 2    ");
  // Conference 261 is stored low byte first: 0x05 + 0x01 * 256.
  EXPECT_EQ(header.substr(122, 6), "\xE1\x05\x01  *");

  std::string tear;
  make_tear_line(tear);
  // The message counts itself, so 5 messages written before the call are reported as 6.
  std::string body = " 6 Messages  2 Dupes\xE3 From HOST.QWK\xE3 Process Time 00:01:07\xE3" + tear;
  body.resize(128, ' ');
  EXPECT_EQ(out.substr(128), body);
  EXPECT_EQ(t.ctx.run.messages_written, 6);
}

TEST_F(StatusMessage, LongBodyIsCutToOneBlock) {
  t.ctx.run.source_id = std::string(120, 'H');
  const std::string out = post();
  ASSERT_EQ(out.size(), 2 * 128u);
  // The text before the id takes 27 bytes, so 101 of the 120 letters fit in the block and the rest
  // of the body is lost.
  EXPECT_EQ(out.substr(128 + 27), std::string(101, 'H'));
}

TEST_F(StatusMessage, ConferenceBeyondTwoBytesWritesNothing) {
  // The first value that two bytes cannot hold; the counter must stay at 5 as well.
  t.ctx.setup.status_conference = 65536;
  EXPECT_EQ(post(), "");
  EXPECT_EQ(t.ctx.run.messages_written, 5);
}

TEST_F(StatusMessage, FailedWriteStopsTheRun) {
  t.tp.files.faults.push_back({test::Fault::Op::write, "NODE.MSG", kErrDeviceIo, 128});
  // The file is created here and not through post(), because the exception would leave that helper
  // before it closes the file.
  ASSERT_EQ(t.tp.platform().files.create_output("NODE.MSG", t.files.reply_file), kNoError);
  EXPECT_THROW(post_status_message(t.ctx, t.files), ProgramEnd);
  EXPECT_EQ(t.ctx.error.error_code, kErrDeviceIo);
}

}  // namespace
}  // namespace tl
