/*
 * Sends messages of chosen lengths through convert() and checks how the reply divides them into
 * parts. body_blocks() makes the input and written() reads the parts back. joined_text() then
 * takes out the continuation blocks, so that the rest can be compared with work_text(), the whole
 * text as it stands before the split. Reply and context last through a test, so the loops reset
 * what they need before each round.
 */
#include <gtest/gtest.h>

#include "body_fixture.h"
#include "platform/program_end.h"

namespace tl::test {
namespace {

// Body blocks of text without NUL bytes: block i is filled with one letter.
std::vector<Block> body_blocks(int count, std::string_view last = "The end.") {
  std::vector<Block> blocks;
  // Neighbouring blocks get different letters, so a lost, doubled or swapped block shows in the
  // comparison.
  for (int i = 0; i + 1 < count; ++i) blocks.push_back(make_block("", char('A' + i % 26)));
  blocks.push_back(make_block(last));
  return blocks;
}

// The text the work file holds before its NUL fill.
std::string work_text(const std::vector<Block>& blocks, std::string_view last,
                      const std::string& trailer) {
  std::string text;
  for (size_t i = 0; i + 1 < blocks.size(); ++i) text.append(blocks[i].data(), kBlockSize);
  return text + std::string(last) + trailer;
}

std::string continuation(const std::string& trailer) {
  return fill_cut(kE3 + "-=< Continued Next Message >=-" + kE3 + trailer, kBlockSize);
}

// What the parts carry of the message's text: each body without the closing
// continuation block of every part but the last.
std::string joined_text(const std::vector<Written>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A part of 10 blocks has a header and 9 blocks of body. The last of those is the continuation
    // block, so 8 carry text.
    const size_t n = parts[i].body.size() - (i + 1 < parts.size() ? kBlockSize : 0);
    text += parts[i].body.substr(0, n);
  }
  return text;
}

class SplitTest : public BodyTest {
 protected:
  SplitTest() {
    ctx.setup.max_size = 10;
    trailer = kE3 + tear_line(false) + " * Origin: Host BBS" + kE3;
  }
  std::string trailer;
};

TEST_F(SplitTest, TwentyBlocksReadBecomePartsOfTenTenAndSix) {
  const auto blocks = body_blocks(19);  // 20 blocks read: T = 21
  convert(blocks);
  const auto parts = written();
  ASSERT_EQ(parts.size(), 3u);
  // After 10 and 10, one of the 21 blocks is left: 1 + 1 + 2 * 21 / 10 is 6.2, cut to 6.
  const int64_t sizes[] = {10, 10, 6};
  const char* marks[] = {"[1]", "[2]", "[3]"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].block_count(), sizes[i]);
    EXPECT_EQ(parts[i].subject(), fill_cut("Hello", 22) + marks[i]);
  }
  EXPECT_EQ(parts[0].body.substr(8 * kBlockSize), continuation(trailer));
  EXPECT_EQ(parts[1].body.substr(8 * kBlockSize), continuation(trailer));
  EXPECT_EQ(joined_text(parts), fill_cut(work_text(blocks, "The end.", trailer), 21 * kBlockSize));
  // 21 blocks of text, 3 headers and 2 continuation blocks.
  EXPECT_EQ(reply.size(), 26 * kBlockSize);
  EXPECT_EQ(ctx.run.messages_written, 3);
  EXPECT_EQ(ctx.message.part_number, 0);
}

TEST_F(SplitTest, NulAtTheEndOfAMiddleBlockDoesNotEndTheMessage) {
  auto blocks = body_blocks(19);
  blocks[2][kBlockSize - 1] = '\0';
  convert(blocks);
  const auto parts = written();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].block_count(), 10);
  EXPECT_EQ(parts[1].block_count(), 10);
  EXPECT_EQ(parts[2].block_count(), 6);
  std::string expected = work_text(blocks, "The end.", trailer);
  // The same byte as set above, since 2 * 128 + 127 is 3 * 128 - 1. The NUL goes out as a space.
  expected[3 * kBlockSize - 1] = ' ';
  EXPECT_EQ(joined_text(parts), fill_cut(expected, 21 * kBlockSize));
}

TEST_F(SplitTest, MessagesThatAreNeverSplit) {
  struct Case {
    const char* name;
    std::string first_line;
    int64_t door_type;
    int64_t max_size;
  };
  const Case cases[] = {
      {"addressed with TO:", "to: Bob" + kE3, 0, 10},
      {"hostile door", "", 1, 10},
      {"max size below 10", "", 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply.clear();
    ctx.run.effective_door_type = c.door_type;
    ctx.run.direction = c.door_type == 1 ? Direction::output : Direction::input;
    ctx.setup.max_size = c.max_size;
    auto blocks = body_blocks(19);
    blocks[0] = make_block(c.first_line + std::string(kBlockSize, 'A'));
    convert(blocks);
    const auto w = written();
    ASSERT_EQ(w.size(), 1u);
    // 20 blocks are read and one is added, so all 21 go out under one header, with no mark on the
    // subject.
    EXPECT_EQ(w[0].block_count(), 21);
    EXPECT_EQ(w[0].subject(), fill_cut("Hello", 25));
  }
}

// Whatever the sizes, the parts carry the whole text and every read finds data.
TEST_F(SplitTest, PartsCarryTheWholeTextForEveryLengthAndMaxSize) {
  for (int64_t max_size : {10, 11, 13, 20, 37}) {
    for (int count = 2; count <= 90; ++count) {
      SCOPED_TRACE(testing::Message() << "max " << max_size << " blocks " << count);
      reply.clear();
      ctx.run.messages_written = 0;
      ctx.setup.max_size = max_size;
      set_header("JOHN DOE", 5);
      // The last block's length moves the end of the text through its block.
      const std::string last(static_cast<size_t>(count * 7 % 128), 'z');
      const auto blocks = body_blocks(count, last);
      ASSERT_NO_THROW(convert(blocks));
      const auto parts = written();
      ASSERT_FALSE(parts.empty());
      int64_t total = 0;
      for (const Written& p : parts) total += p.block_count();
      EXPECT_EQ(reply.size(), static_cast<size_t>(total) * kBlockSize);
      const std::string text = work_text(blocks, last.empty() ? " " : last, trailer);
      const std::string joined = joined_text(parts);
      ASSERT_GE(joined.size(), text.size());
      EXPECT_EQ(joined.substr(0, text.size()), text);
      // Past the text there may be only fill; a part sent twice would leave letters here.
      EXPECT_EQ(joined.find_first_not_of(' ', text.size()), std::string::npos);
      // The message's blocks, its header and the one added block. At max size 10 a count of 8 must
      // stay whole, while 9 may be split.
      if (count + 2 <= max_size) {
        EXPECT_EQ(parts.size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace tl::test
