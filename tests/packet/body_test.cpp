/*
 * Feeds body blocks to the conversion and compares the reply bytes with text built by hand, then
 * injects file faults and expects the run to stop. A message is scanned in its first block, passes
 * through the work file TARNLINK.BUF and comes out as a header followed by body blocks. Most tests
 * hand whole messages to the fixture's convert and read the result through written, while two
 * failure tests make the calls themselves: open, restart, start, append, finish. Tests that
 * convert several times with one fixture empty the shared reply in between.
 */
#include "packet/body.h"

#include <gtest/gtest.h>

#include "body_fixture.h"
#include "core/error_trap.h"
#include "packet/test_run.h"
#include "platform/program_end.h"

namespace tl::test {
namespace {

// Builds the expected form of a body: NULs turn into blanks, other bytes and the length stay.
std::string blanks_for_nuls(std::string s) {
  for (char& c : s) {
    if (c == '\0') c = ' ';
  }
  return s;
}

std::string text_of(const Block& b) {
  return std::string(b.data(), kBlockSize);
}

// ---- the first body block ----

TEST(ScanFirstBlock, FindsNoechoAndTheToLine) {
  struct Case {
    std::string block;
    bool noecho;
    bool to_present;
    std::string to_line;
  };
  // Four bytes of "TO: " and 124 of filler make exactly 128, so no line end fits in the block.
  const std::string long_to = "TO: " + std::string(124, 'x');
  // NOECHO must be in capitals, while "to:" matches in either case. Both count only from the first
  // byte, so a blank before "TO:" hides it.
  const Case cases[] = {
      {"NOECHO please" + kE3, true, false, ""},
      {"noecho please" + kE3, false, false, ""},
      {"to: Bob Smith" + kE3 + "Hello", false, true, "to: Bob Smith"},
      {"To:" + kE3, false, true, "To:"},
      {long_to, false, true, long_to},  // no line end: all 128 bytes
      {" TO: Bob" + kE3, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    TestRun t;
    // Stale values are planted so that a block without a "TO:" line shows that the scan resets
    // both fields.
    t.ctx.message.to_line_present = true;
    t.ctx.message.to_line = "left over";
    scan_first_block(t.ctx, make_block(c.block));
    EXPECT_EQ(t.ctx.message.disposition == MessageDisposition::noecho, c.noecho);
    EXPECT_EQ(t.ctx.message.to_line_present, c.to_present);
    EXPECT_EQ(t.ctx.message.to_line, c.to_line);
  }
}

// ---- the last block and the written block count ----

TEST_F(BodyTest, LastBlockIsCutAfterItsLastTextAndTheTrailerFollows) {
  struct Case {
    const char* name;
    Block last;
    std::string kept;
  };
  const std::string letter_at_end = std::string(127, ' ') + "Z";
  // NULs rank with blanks when the end of the text is sought, and at least one byte is kept. The
  // inner NULs need the explicit length 4, as a plain literal would end at the first of them.
  const Case cases[] = {
      {"line end then blanks", make_block("Hello" + kE3), "Hello" + kE3},
      {"letter in byte 128", make_block(letter_at_end), letter_at_end},
      {"blanks only keep byte 1", make_block(""), " "},
      {"NUL fill", make_block("Text", '\0'), "Text"},
      {"NUL inside the text", make_block(std::string("A\0\0B", 4) + "  ", '\0'), "A  B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply.clear();
    ctx.message.origin_present = true;  // the trailer is a lone line end
    // A lone block is the first and the last block at once.
    convert({c.last});
    const auto w = written();
    ASSERT_EQ(w.size(), 1u);
    // One header, the source block and one added block make 3, even for "Hello" where text and
    // trailer take 7 bytes. A letter in byte 128 needs the added block: 128 + 1 bytes.
    EXPECT_EQ(w[0].block_count(), 3);
    EXPECT_EQ(w[0].body, fill_cut(c.kept + kE3, 2 * kBlockSize));
  }
}

TEST_F(BodyTest, InputMessageWithoutOriginGetsTearAndOriginLine) {
  // 100 + 1 + 27 bytes fill the block, so it has to come through unchanged.
  const Block first = make_block(std::string(100, 'a') + kE3 + std::string(27, 'b'));
  const std::string last_text = std::string(39, 'c') + ".";
  convert({first, make_block(last_text)});
  const auto w = written();
  ASSERT_EQ(w.size(), 1u);
  // The count covers the header, two source blocks and the added one: 1 + 2 + 1 = 4.
  EXPECT_EQ(w[0].header.substr(116, 6), " 4    ");
  const std::string trailer = kE3 + tear_line(false) + " * Origin: Host BBS" + kE3;
  // The trailer fits behind the 40 bytes of last text, yet the added block is still written, all
  // blank, because the header has counted it.
  EXPECT_EQ(w[0].body, text_of(first) + fill_cut(last_text + trailer, kBlockSize) +
                           std::string(kBlockSize, ' '));
  EXPECT_EQ(ctx.message.part_number, 0);
}

TEST_F(BodyTest, BodyBlocksKeepEveryByteButNul) {
  // The length 6 keeps the leading NUL in the string. With 11 bytes of text, 117 NULs of filler
  // follow.
  std::string text = "one" + kE3 + std::string("\0two\x01\xFF", 6) + kE3;
  text += std::string(kBlockSize - text.size(), '\0');
  // The second block keeps the tested one from being the last, which would be cut after its text.
  convert({make_block(text), make_block("end")});
  const auto w = written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].body.substr(0, kBlockSize), blanks_for_nuls(text));
}

// ---- hostile doors ----

class HostileDoorTest : public BodyTest {
 protected:
  // Tests may still change these defaults before they convert; a present origin keeps the trailer
  // to a lone line end on door types 0 and 1.
  HostileDoorTest() {
    ctx.run.direction = Direction::output;
    ctx.run.origin_tag = "Node BBS";
    ctx.message.origin_present = true;
  }
};

TEST_F(HostileDoorTest, ForwardLineNamesTheAuthorOnHostileDoorsOnly) {
  struct Case {
    int64_t door_type;
    std::string author;
    bool forward;
  };
  const Case cases[] = {
      {1, "JOHN DOE", true},  {3, "JOHN DOE", true},      {0, "JOHN DOE", false},
      {2, "JOHN DOE", false}, {1, "NODE ACCOUNT", false},  // the account's own message
  };
  const Block first = make_block("Hi there" + kE3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.door_type << " " << c.author);
    reply.clear();
    set_header(c.author, 5);
    ctx.run.effective_door_type = c.door_type;
    convert({first});
    const auto w = written();
    ASSERT_EQ(w.size(), 1u);
    const std::string lead = c.forward ? "This message was from " + c.author + kE3 : "";
    // Door types 2 and 3 get the " # Origin" line although the message already has an origin.
    const std::string trailer = c.door_type >= 2 ? kE3 + " # Origin: Node BBS" + kE3 : kE3;
    EXPECT_EQ(w[0].body, fill_cut(lead + "Hi there" + kE3 + trailer, 2 * kBlockSize));
    const bool hostile = c.door_type == 1 || c.door_type == 3;
    // On hostile doors the author field is overwritten by the account, so the forward line is what
    // still tells who wrote the message.
    EXPECT_EQ(w[0].header.substr(46, 25), fill_cut(hostile ? "NODE ACCOUNT" : c.author, 25));
  }
}

TEST_F(HostileDoorTest, ToLineIsRepeatedBeforeTheForwardLine) {
  ctx.run.effective_door_type = 1;
  const std::string first = "TO: Bob" + kE3 + "Hello Bob" + kE3;
  convert({make_block(first)});
  const auto w = written();
  ASSERT_EQ(w.size(), 1u);
  // The repeated line keeps "TO:" at the very start of the body, and the original block follows
  // unshortened below the forward line.
  EXPECT_EQ(w[0].body,
            fill_cut("TO: Bob" + kE3 + "This message was from JOHN DOE" + kE3 + first + kE3,
                     2 * kBlockSize));
}

TEST_F(HostileDoorTest, LeadInLinesAndTrailerThatOverflowTheAddedBlockAreWrittenWhole) {
  // A "TO:" block without a line end repeats all 128 bytes: with the forward line
  // and the trailer the text needs three blocks where one added block gives two.
  ctx.run.effective_door_type = 1;
  ctx.message.origin_present = false;
  const std::string to = "TO: " + std::string(124, 'x');
  convert({make_block(to)});
  const auto w = written();
  ASSERT_EQ(w.size(), 1u);
  const std::string text = to + kE3 + "This message was from JOHN DOE" + kE3 + to + kE3 +
                           tear_line(false) + " * Origin: Node BBS" + kE3;
  // Guards the premise: 128 + 1 + 30 + 1 + 128 bytes and the trailer's line end already make 289,
  // above the 256 of two blocks.
  ASSERT_GT(text.size(), 2 * kBlockSize);
  EXPECT_EQ(w[0].block_count(), 4);
  EXPECT_EQ(w[0].body, fill_cut(text, 3 * kBlockSize));
}

// ---- duplicates ----

TEST_F(BodyTest, SavedDuplicateCarriesItsMappedConference) {
  ctx.setup.dupe_conference = 99;
  ctx.message.origin_present = true;
  set_header("JOHN DOE", 17);
  ctx.message.disposition = MessageDisposition::duplicate_saved;
  convert({make_block("Seen before" + kE3)});
  const auto w = written();
  ASSERT_EQ(w.size(), 1u);
  // The note names the mapped conference 17, while the header sends the message to 99.
  EXPECT_EQ(w[0].body,
            fill_cut("Seen before" + kE3 + kE3 + "<DUPE> from conf 17" + kE3, 2 * kBlockSize));
  EXPECT_EQ(w[0].header[0], '*');
  // Plain char may be signed, so without the cast a conference above 127 would compare as
  // negative.
  EXPECT_EQ(static_cast<unsigned char>(w[0].header[123]), 99);
}

TEST_F(BodyTest, NoechoSavedDuplicateGetsNoNote) {
  ctx.message.origin_present = true;
  ctx.message.disposition = MessageDisposition::duplicate_saved;
  // NOECHO in the text outranks the duplicate mark set beforehand: no note is added and the
  // conference stays 5.
  convert({make_block("NOECHO" + kE3)});
  const auto w = written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].body, fill_cut("NOECHO" + kE3 + kE3, 2 * kBlockSize));
  EXPECT_EQ(static_cast<unsigned char>(w[0].header[123]), 5);
}

// ---- failures ----

TEST_F(BodyTest, WorkFileThatCannotBeReadBackStopsTheRun) {
  // A read that fails at byte 0 has a text of its own; failures further on are reported as Get
  // Block.
  t.tp.files.faults.push_back({Fault::Op::read, "TARNLINK.BUF", kErrDeviceIo, 0});
  EXPECT_THROW(convert({make_block("text")}), ProgramEnd);
  EXPECT_EQ(ctx.error.error_text, "Check work Drive. Can't Read BUFFER");
}

TEST_F(BodyTest, WorkFileReadBackFailingLaterStopsTheRunWithGetBlock) {
  struct Case {
    FileError error;  // 0: the read comes back short
    FileError shown;
  };
  for (const Case c : {Case{kErrDeviceIo, kErrDeviceIo}, Case{kNoError, kErrReadPastEnd}}) {
    SCOPED_TRACE(c.error);
    TestRun local;
    std::string bytes;
    local.files.reply_file = std::make_unique<CollectingFile>(bytes);
    local.ctx.run.direction = Direction::input;
    local.ctx.setup.max_size = 999;
    local.ctx.message.header = ctx.message.header;
    local.ctx.message.block_count = 4;
    // Reading breaks off after 200 bytes: block one is whole, block two stops after 72, and
    // nothing of block two may reach the reply.
    local.tp.files.faults.push_back({Fault::Op::read, "TARNLINK.BUF", c.error, 200});
    open_work_file(local.ctx, local.files);
    restart_work_file(local.files);
    // The first block is handed over here and is appended again below, whereas the last block goes
    // straight to finish_message and not through the work file.
    start_work_file(local.ctx, local.files, make_block("first"));
    for (const char* text : {"first", "second"})
      append_work_file(local.ctx, local.files, text_of(make_block(text)));
    EXPECT_THROW(finish_message(local.ctx, local.files, make_block("last")), ProgramEnd);
    EXPECT_EQ(local.ctx.error.error_text, error_text_for(c.shown) + " Get Block");
    EXPECT_EQ(bytes.size(), 2 * kBlockSize) << "the header and the one block read whole";
  }
}

TEST_F(BodyTest, WorkFileWriteFailureStopsTheRun) {
  t.tp.files.faults.push_back({Fault::Op::write, "TARNLINK.BUF", kErrDeviceIo, 200});
  EXPECT_THROW(convert({make_block("a"), make_block("b"), make_block("c")}), ProgramEnd);
  EXPECT_EQ(ctx.error.error_text, "Check Work Drive. Can't Write Buffer");
  // The failure comes while the second block is stored, before even the header has gone out, so no
  // half message is left in the reply.
  EXPECT_TRUE(reply.empty());
}

TEST_F(BodyTest, FailedReplyWriteStopsTheRunWithGetBlock) {
  // Writes: the header, then body blocks; the last one fails too, with no read after it.
  for (int fail_from : {0, 1, 3}) {
    SCOPED_TRACE(fail_from);
    TestRun local;
    std::string bytes;
    auto file = std::make_unique<CollectingFile>(bytes);
    // Counted from 0, write 0 is the header, 1 the block from the work file, 2 the last block and
    // 3 the added one. It must be set before ownership of the file moves away.
    file->fail_from = fail_from;
    Context& c = local.ctx;
    local.files.reply_file = std::move(file);
    c.run.direction = Direction::input;
    c.setup.max_size = 999;
    c.message.header = ctx.message.header;
    c.message.block_count = 3;
    open_work_file(c, local.files);
    restart_work_file(local.files);
    start_work_file(c, local.files, make_block("first"));
    append_work_file(c, local.files, text_of(make_block("first")));
    EXPECT_THROW(finish_message(c, local.files, make_block("last")), ProgramEnd);
    EXPECT_EQ(c.error.error_text, error_text_for(kErrDeviceIo) + " Get Block");
  }
}

}  // namespace
}  // namespace tl::test
