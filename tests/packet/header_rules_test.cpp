/*
 * Builds one-block message headers from test fields and checks what the conversion makes of them
 * in both directions, then what goes out for a held message. A table case edits a few fields of a
 * default header and states only the expected values that differ, so the untouched ones show that
 * a rule stays within its own field. For replies the work has two stages: reply_header settles the
 * outgoing header from a message and its settings, and shown_going_out takes both to decide what a
 * viewer sees. convert_header and reply_header write into an object passed in, and the tables
 * reuse one object to catch leftovers.
 */
#include "packet/header_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "packet/held_message.h"
#include "packet/qwk_blocks.h"
#include "support/test_helpers.h"

namespace tl {
namespace {

using test::fixed;
using test::HeaderFields;

// Fills the whole block with blanks before the copy, so a short string leaves blanks and not stray
// bytes behind it. The std::min keeps a string longer than a block from running past its end.
Block block_of(const std::string& bytes) {
  Block block;
  block.fill(' ');
  std::copy_n(bytes.begin(), std::min(bytes.size(), kBlockSize), block.begin());
  return block;
}

// The defaults from status down are the result of a header nobody edited. A case that edits one
// field and names no expected value therefore says the result is back at the default, as in "re
// capitals", where "RE: HELLO" must come out as the default "HELLO".
struct RuleCase {
  const char* name = "";
  Direction direction = Direction::input;
  int64_t private_mode = 0;
  ConferenceMap map = {};
  // May stay empty: the header then keeps its default fields, conference 1 among them.
  std::function<void(HeaderFields&)> edit = {};
  // What the converted header holds.
  std::string status = " ";
  std::string subject = fixed("HELLO", 25);
  std::string from = fixed("JOHN DOE", 25);
  std::string to = fixed("ALL", 25);
  int64_t conference = 1;
  bool mapped = true;  // a conference beyond two bytes is still mapped: the run leaves it out
  bool origin_present = false;
};

std::vector<RuleCase> rule_cases() {
  auto status = [](char c) { return [c](HeaderFields& h) { h.status = c; }; };
  auto subject = [](const char* s) { return [s](HeaderFields& h) { h.subject = s; }; };
  // The two bytes are a little-endian number: 0x05 and 0x01 give 5 + 1 * 256 = 261. The inner
  // lambda captures by value because it runs long after conf has returned.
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
  // Mode 3 is tried with another private status, '~', and the '-' of the next case must survive
  // it: the rule goes by the status byte as well as by mode and direction.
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
  // The two prefixes are tested once each and in a fixed order. After "(R)" is gone nobody looks
  // for "RE: " again, so it stays; in the case after this one the order fits and both go.
  add({.name = "r then re",
       .direction = Direction::input,
       .edit = subject("(R)RE: HELLO"),
       .subject = fixed("RE: HELLO", 25)});
  add({.name = "re then r", .direction = Direction::input, .edit = subject("Re: (R)HELLO")});
  add({.name = "small r stays",
       .direction = Direction::input,
       .edit = subject("(r)HELLO"),
       .subject = fixed("(r)HELLO", 25)});
  // The field is full: 4 bytes of prefix and 21 digits make 25. Once the prefix is gone the 21
  // digits move to the front and 4 blanks fill the field up again.
  add({.name = "re at full width",
       .direction = Direction::input,
       .edit = subject("RE: 123456789012345678901"),
       .subject = fixed("123456789012345678901", 25)});

  // "SYSOP" names, capitals only, From and To each on its own.
  add({.name = "sysop from",
       .direction = Direction::input,
       .edit = [](HeaderFields& h) { h.from = "SYSOP"; },
       .from = host_sysop});
  // A name that merely begins with "SYSOP" matches too, and the whole field is replaced, not just
  // the matching letters. From keeps its default, so one name does not pull the other along.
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
  // A blank high byte counts as zero. Read as a number, 0x20 would give 5 + 32 * 256 = 8197.
  add({.name = "blank high byte",
       .direction = Direction::input,
       .edit = conf(0x05, 0x20),
       .conference = 5});
  // A map entry holds the host's number first and the network's number as text. Input looks for
  // the header's number among the first members and takes the text; with two entries for 3, the
  // earlier one gives 10.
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
       .mapped = false});
  // An entry whose text is no number does not end the search: "x" is passed over and the second
  // entry for 3 is used. Blanks around its digits do not matter, so " 12 " gives 12.
  add({.name = "input empty entry passed over",
       .direction = Direction::input,
       .map = {{3, "x"}, {3, " 12 "}},
       .edit = conf(3, 0),
       .conference = 12});
  // Output reads the map backwards: 12 is looked for among the texts, and the host's number 7
  // comes out. The next case has 7 in the header, which no text holds, so the number stays as it
  // was and mapped is false.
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
       .mapped = false});
  // 70000 is more than the 65535 that two bytes can hold. The conversion still reports the number
  // whole and as mapped, so the caller has to test the range itself.
  add({
      .name = "input to a conference beyond two bytes",
      .direction = Direction::input,
      .map = {{1, "70000"}},
      .conference = 70000,
  });
  add({
      .name = "output to a negative host conference",
      .direction = Direction::output,
      .map = {{-4, "1"}},
      .conference = -4,
  });

  add({.name = "net tag",
       .direction = Direction::input,
       .edit = [](HeaderFields& h) { h.net_tag = '*'; },
       .origin_present = true});
  return cases;
}

TEST(ConvertHeader, AppliesTheRulesInOrder) {
  // One header for every case, as the run converts into the one before: nothing of a
  // case stays for the next.
  MessageHeader header;
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    HeaderFields fields;
    // Calling an empty std::function throws, and the two range cases have no edit.
    if (c.edit) c.edit(fields);
    const HeaderRules rules{.direction = c.direction,
                            .private_mode = c.private_mode,
                            .conference_map = c.map,
                            .sysop_name = "HOST OPERATOR"};
    const ConvertedHeader h = convert_header(block_of(test::header_block(fields)), rules, header);
    EXPECT_EQ(header.status_flag, c.status);
    EXPECT_EQ(header.subject, c.subject);
    EXPECT_EQ(header.from_name, c.from);
    EXPECT_EQ(header.to_name, c.to);
    EXPECT_EQ(h.conference, c.conference);
    EXPECT_EQ(h.mapped, c.mapped);
    EXPECT_EQ(h.origin_present, c.origin_present);
    EXPECT_EQ(h.block_count, 2);
  }
}

// Blanks are skipped even between digits, so "1 2   " is 12 and not 1. A field of nothing but
// blanks gives 0, a count the caller must be ready for.
TEST(ConvertHeader, ReadsTheCountWithBlanksInside) {
  HeaderFields fields;
  MessageHeader header;
  fields.count = "1 2   ";
  EXPECT_EQ(convert_header(block_of(test::header_block(fields)), {}, header).block_count, 12);
  fields.count = "      ";
  EXPECT_EQ(convert_header(block_of(test::header_block(fields)), {}, header).block_count, 0);
}

// A part number of 0 means the message is not split and gets no marker. Otherwise the marker takes
// the last 3 of the 25 bytes: 22 bytes of text and "[1]". There is room for one digit, so part 10
// shows as "[0]". A saved duplicate goes out with status '*' in the duplicate conference, split or
// not.
TEST(ReplyHeader, SettlesStatusConferenceSubjectAndFrom) {
  struct Case {
    const char* name;
    MessageDisposition disposition;
    int64_t part;
    bool hostile;
    // What goes out.
    std::string status;
    int64_t conference;
    std::string subject;
    std::string from;
  };
  const std::string subject = fixed("A RATHER LONG SUBJECT TEXT", 25);
  const std::string author = fixed("JOHN DOE", 25);
  const std::string account = fixed("ACCOUNT HOLDER", 25);
  const Case cases[] = {
      {"as held", MessageDisposition::normal, 0, false, " ", 261, subject, author},
      {"noecho as held", MessageDisposition::noecho, 0, false, " ", 261, subject, author},
      {"saved duplicate", MessageDisposition::duplicate_saved, 0, false, "*", 900, subject, author},
      {"part 1", MessageDisposition::normal, 1, false, " ", 261, "A RATHER LONG SUBJECT [1]",
       author},
      {"part 10 takes the last digit", MessageDisposition::normal, 10, false, " ", 261,
       "A RATHER LONG SUBJECT [0]", author},
      {"saved duplicate part 2", MessageDisposition::duplicate_saved, 2, false, "*", 900,
       "A RATHER LONG SUBJECT [2]", author},
      {"hostile door", MessageDisposition::normal, 0, true, " ", 261, subject, account},
  };
  // One header for every case, as the run writes each into the one before.
  ReplyHeader out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageState m = test::held_message();
    m.disposition = c.disposition;
    m.part_number = c.part;
    // The account name is passed in every case, so it is the hostile flag and not the presence of
    // a name that changes From.
    reply_header(m,
                 {.hostile = c.hostile,
                  .account_name = "ACCOUNT HOLDER",
                  .dupe_conference = 900,
                  .sysop_name = ""},
                 out);
    EXPECT_EQ(out.header.status_flag, c.status);
    EXPECT_EQ(out.conference, c.conference);
    EXPECT_EQ(out.header.subject, c.subject);
    EXPECT_EQ(out.header.from_name, c.from);
    EXPECT_EQ(out.block_count, 3);
    EXPECT_EQ(out.header.to_name, m.header.to_name);
  }
}

// The viewer shows the From a message goes out under; a saved duplicate shows its
// own status and conference for its first part, the ones it went out with after.
TEST(ShownGoingOut, FromAlwaysStatusAndConferenceFromThePartAfterTheFirst) {
  for (const int64_t part : {0, 1, 2, 3}) {
    SCOPED_TRACE(part);
    MessageState m = test::held_message();
    m.disposition = MessageDisposition::duplicate_saved;
    m.part_number = part;
    ReplyHeader out;
    reply_header(
        m, {.hostile = true, .account_name = "ACCOUNT", .dupe_conference = 900, .sysop_name = ""},
        out);
    const std::optional<MessageState> shown = shown_going_out(m, out);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->header.from_name, fixed("ACCOUNT", 25));
    EXPECT_EQ(shown->header.subject, m.header.subject);
    EXPECT_EQ(shown->header.status_flag, part > 1 ? "*" : " ");
    EXPECT_EQ(shown->conference_number, part > 1 ? 900 : 261);
  }
  // A message that goes out under its own From, whole or as its first part, is
  // shown as it is held.
  for (const int64_t part : {0, 1}) {
    MessageState m = test::held_message();
    m.disposition = MessageDisposition::duplicate_saved;
    m.part_number = part;
    ReplyHeader out;
    reply_header(
        m, {.hostile = false, .account_name = "", .dupe_conference = 900, .sysop_name = ""}, out);
    // No value means that the message can be shown as it is held. It is expected here although out
    // differs in status and conference, because neither counts before part 2.
    EXPECT_FALSE(shown_going_out(m, out).has_value());
  }
}

TEST(HostileDoor, OnlyDoorTypesOneAndThree) {
  const struct {
    int64_t door;
    bool hostile;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
  for (const auto& c : cases) EXPECT_EQ(is_hostile_door(c.door), c.hostile) << c.door;
}

}  // namespace
}  // namespace tl
