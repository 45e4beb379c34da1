/*
 * Pins the byte layout of a 128-byte message header in both directions. Reading goes from a text
 * block through split_header_block into fields; writing goes from a ReplyHeader through
 * build_reply_header into a block, which is then compared slice by slice at fixed offsets. The
 * conference number is tested apart, both its decoding from two bytes and the range that fits
 * them.
 */
#include "packet/block_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "packet/qwk_blocks.h"

namespace tl {
namespace {

// The string must hold at least kBlockSize bytes, since the copy takes that many without looking
// at its length.
Block to_block(const std::string& bytes) {
  Block b{};
  std::memcpy(b.data(), bytes.data(), kBlockSize);
  return b;
}

std::string bytes_of(const Block& b, size_t offset, size_t n) {
  return std::string(b.data() + offset, n);
}

TEST(BlockFormat, SplitsEveryFieldAtItsFullWidth) {
  // Date and time are not set here, so the values expected below are the defaults of HeaderFields.
  test::HeaderFields fields;
  fields.status = '*';
  fields.number = "4711";
  fields.to = "SOMEONE ELSE";
  fields.from = "A WRITER";
  fields.subject = "THE SUBJECT";
  fields.password = "SECRET";
  fields.reference = "123";
  fields.count = " 12";
  fields.net_tag = '*';
  MessageHeader h;
  split_header_block(to_block(test::header_block(fields)), h);
  EXPECT_EQ(h.status_flag, "*");
  // Padding stays in the split fields: four digits come back seven wide.
  EXPECT_EQ(h.message_number, "4711   ");
  EXPECT_EQ(h.msg_date, "12-01-26");
  EXPECT_EQ(h.msg_time, "09:30");
  EXPECT_EQ(h.to_name, test::fixed("SOMEONE ELSE", 25));
  EXPECT_EQ(h.from_name, test::fixed("A WRITER", 25));
  EXPECT_EQ(h.subject, test::fixed("THE SUBJECT", 25));
  EXPECT_EQ(h.password, test::fixed("SECRET", 12));
  EXPECT_EQ(h.reference_number, "123     ");
  EXPECT_EQ(h.block_count_text, " 12   ");
  EXPECT_EQ(h.active_flag, "\xE1");
  EXPECT_EQ(h.tail, "  *");
}

// The low byte comes first: 0x05, 0x01 is 5 + 256 = 261. Only the high byte treats a blank
// specially; 0x20, 0x05 swapped into that place would otherwise give 8197, while a low 0x20 is
// plainly 32.
TEST(BlockFormat, ConferenceBytes) {
  struct Case {
    unsigned char low, high;
    int64_t expected;
  } cases[] = {
      {0x05, 0x20, 5},  // a blank high byte counts as 0
      {0x05, 0x01, 261}, {0x00, 0x00, 0}, {0xFF, 0xFF, 65535}, {0x20, 0x00, 32},
  };
  for (const Case& c : cases) {
    // The casts make a failing case print its bytes as numbers instead of characters.
    EXPECT_EQ(conference_from_bytes(c.low, c.high), c.expected) << int(c.low) << "," << int(c.high);
  }
}

ReplyHeader reply_state() {
  ReplyHeader m;
  m.header.status_flag = "-";
  m.header.message_number = "9999999";
  m.header.msg_date = "12-01-26";
  m.header.msg_time = "09:30";
  m.header.to_name = test::fixed("ALL", 25);
  m.header.from_name = test::fixed("JOHN DOE", 25);
  m.header.subject = test::fixed("HELLO", 25);
  // Password and reference are filled on purpose, so that blanks in the built block prove they
  // were dropped.
  m.header.password = "PASSWORD0123";
  m.header.reference_number = "00000042";
  m.conference = 261;
  m.block_count = 3;
  return m;
}

TEST(BlockFormat, ReplyHeaderBytes) {
  Block out;
  // The filler shows up in a comparison if the builder leaves a checked byte unwritten.
  out.fill('#');
  build_reply_header(reply_state(), out);
  EXPECT_EQ(bytes_of(out, 0, 1), "-");
  // The message number field carries the conference, not the 9999999 of the state; the same 261
  // appears again in binary at offset 123, low byte first.
  EXPECT_EQ(bytes_of(out, 1, 7), " 261   ");
  EXPECT_EQ(bytes_of(out, 8, 13), "12-01-2609:30");
  EXPECT_EQ(bytes_of(out, 21, 25), test::fixed("ALL", 25));
  EXPECT_EQ(bytes_of(out, 46, 25), test::fixed("JOHN DOE", 25));
  EXPECT_EQ(bytes_of(out, 71, 25), test::fixed("HELLO", 25));
  EXPECT_EQ(bytes_of(out, 96, 20), std::string(20, ' '));  // password and reference never go out
  EXPECT_EQ(bytes_of(out, 116, 6), " 3    ");
  EXPECT_EQ(bytes_of(out, 122, 1), "\xE1");
  EXPECT_EQ(bytes_of(out, 123, 2), "\x05\x01");
  EXPECT_EQ(bytes_of(out, 125, 3), "  *");
}

TEST(BlockFormat, ReplyHeaderKeepsItsLayoutWhateverTheFieldWidths) {
  ReplyHeader m = reply_state();
  m.header.to_name = "SHORT";
  // Fifteen characters too long: the subject must end at 71 + 25 = 96, where the blank checked
  // below begins.
  m.header.subject = std::string(40, 'S');
  // An empty flag must still take its one byte, or every later field would move.
  m.header.status_flag = "";
  m.conference = 65535;
  m.block_count = 1234567;  // cut to the six-byte field
  Block out;
  out.fill('#');
  build_reply_header(m, out);
  EXPECT_EQ(bytes_of(out, 0, 1), " ");
  EXPECT_EQ(bytes_of(out, 1, 7), " 65535 ");
  EXPECT_EQ(bytes_of(out, 21, 25), test::fixed("SHORT", 25));
  EXPECT_EQ(bytes_of(out, 71, 25), std::string(25, 'S'));
  EXPECT_EQ(bytes_of(out, 96, 1), " ");
  // The leading blank counts towards the width, so only five of the seven digits remain.
  EXPECT_EQ(bytes_of(out, 116, 6), " 12345");
  EXPECT_EQ(bytes_of(out, 123, 2), "\xFF\xFF");
}

// Both ends of the range and their neighbours: 65536 would need a third byte.
TEST(BlockFormat, ConferenceFitsTwoBytes) {
  EXPECT_TRUE(conference_fits(0));
  EXPECT_TRUE(conference_fits(65535));
  EXPECT_FALSE(conference_fits(65536));
  EXPECT_FALSE(conference_fits(-1));
}

}  // namespace
}  // namespace tl
