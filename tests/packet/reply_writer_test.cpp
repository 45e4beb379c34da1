/*
 * Runs write_reply_header on one prepared message and checks the 128-byte block it writes, the
 * display row and the run's counter. The fixture sets the message up before each test; a test then
 * changes the disposition, part or door type and calls write(), which returns the bytes that
 * reached the file. Expected fields are cut out at their fixed offsets in the block.
 */
#include "packet/reply_writer.h"

#include <gtest/gtest.h>

#include "packet/held_message.h"
#include "packet/qwk_blocks.h"
#include "packet/test_run.h"
#include "support/test_helpers.h"

namespace tl {
namespace {

using test::fixed;

// Writes the reply header of the held message and returns what reached the file.
class WriteHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    t.ctx.message = test::held_message();
    t.ctx.setup.dupe_conference = 900;
    t.ctx.setup.windows = 1;
  }
  std::string write() {
    return test::reply_written(t, "R.MSG", [&] { write_reply_header(t.ctx, t.files); });
  }
  test::TestRun t;
};

TEST_F(WriteHeader, WritesWhatGoesOutAndCountsIt) {
  t.ctx.message.disposition = MessageDisposition::duplicate_saved;
  t.ctx.message.part_number = 2;
  const std::string out = write();
  ASSERT_EQ(out.size(), kBlockSize);
  EXPECT_EQ(out.substr(0, 8), "* 900   ");
  // The mark takes 3 of the field's 25 characters, so the subject is cut to 22.
  EXPECT_EQ(out.substr(71, 25), "A RATHER LONG SUBJECT [2]");
  EXPECT_EQ(out.substr(116, 6), " 3    ");
  // Conference 900 is 3 * 256 + 132, stored low byte first as hex 84 03; the net tag is the
  // block's last byte.
  EXPECT_EQ(out.substr(123, 5), "\x84\x03  *");
  EXPECT_EQ(t.ctx.run.messages_written, 1);
  // The message itself keeps what was read.
  EXPECT_EQ(t.ctx.message.header.status_flag, " ");
  EXPECT_EQ(t.ctx.message.conference_number, 261);
  // A second part is shown as the first went out.
  EXPECT_EQ(t.tp.row_text(1).substr(0, 9), "12-01-26*");
  EXPECT_NE(t.tp.row_text(1).find(" 900 [DUPE]"), std::string::npos) << t.tp.row_text(1);
}

TEST_F(WriteHeader, HostileDoorPostsUnderTheAccountName) {
  t.ctx.user_name = "ACCOUNT HOLDER";
  t.ctx.run.effective_door_type = kDoorHostileNetwork;
  const std::string out = write();
  EXPECT_EQ(out.substr(46, 25), fixed("ACCOUNT HOLDER", 25));
  EXPECT_NE(t.tp.row_text(1).find("ACCOUNT HOLDER"), std::string::npos) << t.tp.row_text(1);
}

TEST_F(WriteHeader, SkippedMessagesWriteNothing) {
  for (MessageDisposition d :
       {MessageDisposition::unmapped, MessageDisposition::duplicate_killed}) {
    t.ctx.message.disposition = d;
    EXPECT_EQ(write(), "");
    EXPECT_EQ(t.ctx.run.messages_written, 0);
  }
}

}  // namespace
}  // namespace tl
