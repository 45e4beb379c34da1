#include "packet/header_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "packet/message_file.h"
#include "packet/qwk_blocks.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

using test::fixed;
using test::HeaderFields;

// Reads one header, written by the test, through read_message_header.
class ReadHeader : public ::testing::Test {
 protected:
  void read(const std::string& bytes) {
    t.tp.write_file("M.DAT", bytes);
    ASSERT_EQ(open_message_file(t.ctx, "M.DAT"), kNoError);
    read_message_header(t.ctx);
  }
  test::TestContext t;
};

struct RuleCase {
  const char* name = "";
  Direction direction = Direction::input;
  int64_t private_mode = 0;
  ConferenceMap map = {};
  std::function<void(HeaderFields&)> edit = {};
  // What the converted header holds.
  std::string status = " ";
  std::string subject = fixed("HELLO", 25);
  std::string from = fixed("JOHN DOE", 25);
  std::string to = fixed("ALL", 25);
  int64_t conference = 1;
  MessageDisposition disposition = MessageDisposition::normal;
  bool origin_present = false;
};

std::vector<RuleCase> rule_cases() {
  auto status = [](char c) { return [c](HeaderFields& h) { h.status = c; }; };
  auto subject = [](const char* s) { return [s](HeaderFields& h) { h.subject = s; }; };
  auto conf = [](unsigned char low, unsigned char high) {
    return [low, high](HeaderFields& h) {
      h.conf_low = low;
      h.conf_high = high;
    };
  };
  const std::string host_sysop = fixed("HOST OPERATOR", 25);
  std::vector<RuleCase> cases;
  auto add = [&cases](RuleCase c) { cases.push_back(std::move(c)); };

  // Private rule, by mode and direction.
  add({.name = "pvt mode 1 input",
       .direction = Direction::input,
       .private_mode = 1,
       .edit = status('*')});
  add({.name = "pvt mode 1 input keeps read",
       .direction = Direction::input,
       .private_mode = 1,
       .edit = status('-'),
       .status = "-"});
  add({.name = "pvt mode 1 output",
       .direction = Direction::output,
       .private_mode = 1,
       .edit = status('*'),
       .status = "*"});
  add({.name = "pvt mode 2 output",
       .direction = Direction::output,
       .private_mode = 2,
       .edit = status('*')});
  add({.name = "pvt mode 2 input",
       .direction = Direction::input,
       .private_mode = 2,
       .edit = status('*'),
       .status = "*"});
  add({.name = "pvt mode 3 comment",
       .direction = Direction::output,
       .private_mode = 3,
       .edit = status('~')});
  add({.name = "pvt mode 3 keeps read",
       .direction = Direction::input,
       .private_mode = 3,
       .edit = status('-'),
       .status = "-"});
  add({.name = "pvt mode 0",
       .direction = Direction::input,
       .private_mode = 0,
       .edit = status('*'),
       .status = "*"});

  // Subject prefixes: "RE: " in any case first, then "(R)" exactly.
  add({.name = "re capitals", .direction = Direction::input, .edit = subject("RE: HELLO")});
  add({.name = "re small",
       .direction = Direction::input,
       .edit = subject("re: hello"),
       .subject = fixed("hello", 25)});
  add({.name = "r then re",
       .direction = Direction::input,
       .edit = subject("(R)RE: HELLO"),
       .subject = fixed("RE: HELLO", 25)});
  add({.name = "re then r", .direction = Direction::input, .edit = subject("Re: (R)HELLO")});
  add({.name = "small r stays",
       .direction = Direction::input,
       .edit = subject("(r)HELLO"),
       .subject = fixed("(r)HELLO", 25)});
  add({.name = "re at full width",
       .direction = Direction::input,
       .edit = subject("RE: 123456789012345678901"),
       .subject = fixed("123456789012345678901", 25)});

  // "SYSOP" names, capitals only, From and To each on its own.
  add({.name = "sysop from",
       .direction = Direction::input,
       .edit = [](HeaderFields& h) { h.from = "SYSOP"; },
       .from = host_sysop});
  add({.name = "sysop to",
       .direction = Direction::input,
       .edit = [](HeaderFields& h) { h.to = "SYSOPS ALL"; },
       .to = host_sysop});
  add({.name = "mixed case sysop stays",
       .direction = Direction::input,
       .edit = [](HeaderFields& h) { h.from = "Sysop"; },
       .from = fixed("Sysop", 25)});

  // Conference mapping and the conference bytes.
  add({.name = "no map keeps 261",
       .direction = Direction::input,
       .edit = conf(0x05, 0x01),
       .conference = 261});
  add({.name = "blank high byte",
       .direction = Direction::input,
       .edit = conf(0x05, 0x20),
       .conference = 5});
  add({.name = "input first match wins",
       .direction = Direction::input,
       .map = {{3, "10"}, {3, "11"}},
       .edit = conf(3, 0),
       .conference = 10});
  add({.name = "input empty entry only",
       .direction = Direction::input,
       .map = {{3, "x"}},
       .edit = conf(3, 0),
       .conference = 3,
       .disposition = MessageDisposition::unmapped});
  add({.name = "input empty entry passed over",
       .direction = Direction::input,
       .map = {{3, "x"}, {3, " 12 "}},
       .edit = conf(3, 0),
       .conference = 12});
  add({.name = "output maps node to host",
       .direction = Direction::output,
       .map = {{7, "12"}},
       .edit = conf(12, 0),
       .conference = 7});
  add({.name = "output host number unmapped",
       .direction = Direction::output,
       .map = {{7, "12"}},
       .edit = conf(7, 0),
       .conference = 7,
       .disposition = MessageDisposition::unmapped});
  add({.name = "input to a conference beyond two bytes",
       .direction = Direction::input,
       .map = {{1, "70000"}},
       .conference = 70000,
       .disposition = MessageDisposition::unmapped});
  add({.name = "output to a negative host conference",
       .direction = Direction::output,
       .map = {{-4, "1"}},
       .conference = -4,
       .disposition = MessageDisposition::unmapped});

  add({.name = "net tag",
       .direction = Direction::input,
       .edit = [](HeaderFields& h) { h.net_tag = '*'; },
       .origin_present = true});
  return cases;
}

TEST(ReadHeaderRules, AppliesTheRulesInOrder) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    test::TestContext fresh;
    Context& ctx = fresh.ctx;
    ctx.run.direction = c.direction;
    ctx.run.sysop_name = "HOST OPERATOR";
    ctx.setup.private_mode = c.private_mode;
    ctx.setup.conference_map = c.map;
    HeaderFields fields;
    if (c.edit) c.edit(fields);
    fresh.tp.write_file("M.DAT", test::header_block(fields));
    ASSERT_EQ(open_message_file(ctx, "M.DAT"), kNoError);
    read_message_header(ctx);
    const MessageState& m = ctx.message;
    EXPECT_EQ(m.header.status_flag, c.status);
    EXPECT_EQ(m.header.subject, c.subject);
    EXPECT_EQ(m.header.from_name, c.from);
    EXPECT_EQ(m.author_name, c.from);
    EXPECT_EQ(m.header.to_name, c.to);
    EXPECT_EQ(m.conference_number, c.conference);
    EXPECT_EQ(m.disposition, c.disposition);
    EXPECT_EQ(m.origin_present, c.origin_present);
    EXPECT_EQ(m.block_count, 2);
  }
}

TEST_F(ReadHeader, ConsumesExactlyOneBlockAndReadsTheCount) {
  HeaderFields first;
  first.count = "1 2   ";  // blanks inside are ignored
  HeaderFields second;
  second.count = "      ";
  second.from = "SECOND";
  read(test::header_block(first) + test::header_block(second));
  EXPECT_EQ(t.ctx.message.block_count, 12);
  read_message_header(t.ctx);
  EXPECT_EQ(t.ctx.message.header.from_name, fixed("SECOND", 25));
  EXPECT_EQ(t.ctx.message.block_count, 0);
}

TEST_F(ReadHeader, ShortHeaderEndsTheMessages) {
  read(test::header_block(HeaderFields{}).substr(0, 100));
  EXPECT_EQ(t.ctx.message.block_count, 0);
}

TEST_F(ReadHeader, UnfitConferenceIsNotedOnScreen) {
  t.ctx.run.direction = Direction::input;
  t.ctx.setup.conference_map = {{1, "70000"}};
  read(test::header_block(HeaderFields{}));
  EXPECT_NE(t.tp.row_text(21).find("70000"), std::string::npos);
}

// Writes the reply header of the held state and returns what reached the file.
class WriteHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageState& m = t.ctx.message;
    m.header.status_flag = " ";
    m.header.message_number = "1      ";
    m.header.msg_date = "12-01-26";
    m.header.msg_time = "09:30";
    m.header.to_name = fixed("ALL", 25);
    m.header.from_name = fixed("JOHN DOE", 25);
    m.header.subject = fixed("A RATHER LONG SUBJECT TEXT", 25);
    m.header.password = std::string(12, ' ');
    m.header.reference_number = std::string(8, ' ');
    m.conference_number = 261;
    m.block_count = 3;
    t.ctx.setup.dupe_conference = 900;
    t.ctx.setup.windows = 1;
  }
  std::string write() {
    return test::reply_written(t, "R.MSG", [&] { write_reply_header(t.ctx); });
  }
  test::TestContext t;
};

TEST_F(WriteHeader, WritesTheHeldFieldsAndCounts) {
  const std::string out = write();
  ASSERT_EQ(out.size(), kBlockSize);
  EXPECT_EQ(out.substr(0, 8), "  261   ");
  EXPECT_EQ(out.substr(116, 6), " 3    ");
  EXPECT_EQ(out.substr(123, 5), "\x05\x01  *");
  EXPECT_EQ(t.ctx.run.messages_written, 1);
}

TEST_F(WriteHeader, SkippedMessagesWriteNothing) {
  for (MessageDisposition d :
       {MessageDisposition::unmapped, MessageDisposition::duplicate_killed}) {
    t.ctx.message.disposition = d;
    EXPECT_EQ(write(), "");
    EXPECT_EQ(t.ctx.run.messages_written, 0);
  }
}

TEST_F(WriteHeader, SavedDuplicateGoesPrivateIntoTheDupeConference) {
  t.ctx.message.disposition = MessageDisposition::duplicate_saved;
  const std::string out = write();
  EXPECT_EQ(out.substr(0, 8), "* 900   ");
  EXPECT_EQ(out.substr(123, 2), "\x84\x03");
}

TEST_F(WriteHeader, PartMarkerTakesTheLastDigit) {
  for (int64_t part : {1, 10, 12}) {
    t.ctx.message.part_number = part;
    t.ctx.message.header.subject = fixed("A RATHER LONG SUBJECT TEXT", 25);
    const std::string digit(1, static_cast<char>('0' + part % 10));
    EXPECT_EQ(write().substr(71, 25),
              "A RATHER LONG SUBJECT "
              "[" +
                  digit + "]");
  }
}

TEST(HostileFrom, OnlyHostileDoorsPostUnderTheAccountName) {
  for (int64_t door : {0, 1, 2, 3}) {
    test::TestContext t;
    t.ctx.user_name = "ACCOUNT HOLDER";
    t.ctx.run.effective_door_type = door;
    t.ctx.message.header.from_name = fixed("REAL AUTHOR", 25);
    apply_hostile_from(t.ctx);
    const bool hostile = door == 1 || door == 3;
    EXPECT_EQ(t.ctx.message.header.from_name, fixed(hostile ? "ACCOUNT HOLDER" : "REAL AUTHOR", 25))
        << door;
  }
}

}  // namespace
}  // namespace tl
