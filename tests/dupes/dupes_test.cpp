#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dupes/dupe_check.h"
#include "dupes/dupe_file.h"
#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_platform.h"
#include "text/texts.h"

namespace tl::test {
namespace {

struct Fields {
  std::string from = "ABCDEFGHIJK";
  std::string to = "";
  std::string subject = "";
  std::string number = "";
  std::string date = "12-23-26";
  std::string time = "10:00";
  std::string password = "";
  int64_t block_count = 3;
  int64_t conference = 5;
  char body_byte = '\xFF';
};

// Puts a message into the context as read_message_header and the first body
// block read leave it.
void set_message(Context& ctx, const Fields& f) {
  MessageHeader& h = ctx.message.header;
  h.status_flag = " ";
  h.message_number = fill_cut(f.number, 7);
  h.msg_date = fill_cut(f.date, 8);
  h.msg_time = fill_cut(f.time, 5);
  h.to_name = fill_cut(f.to, 25);
  h.from_name = fill_cut(f.from, 25);
  h.subject = fill_cut(f.subject, 25);
  h.password = fill_cut(f.password, 12);
  h.reference_number = std::string(8, ' ');
  h.block_count_text = std::string(6, ' ');
  h.active_flag = " ";
  h.tail = std::string(3, ' ');
  ctx.message.block_count = f.block_count;
  ctx.message.conference_number = f.conference;
  ctx.message.disposition = MessageDisposition::normal;
  ctx.message.current_block.fill(f.body_byte);
}

TEST(DupeKey, NameThenThreeNumbers) {
  TestContext t;
  set_message(t.ctx, Fields{});
  // S: status 32 + reference 8 blanks 256 + To 800 + Subject 800 + 3 blocks + conference 5.
  // S2: 128 bytes of 255, counted unsigned.
  EXPECT_EQ(dupe_key(t.ctx), "ABCDEFGH 1896 3 32640");
}

TEST(DupeKey, OnlyTheKeyedFieldsTell) {
  struct Case {
    const char* name;
    void (*change)(Fields&);
    bool same;
  };
  const Case cases[] = {
      {"date", [](Fields& f) { f.date = "01-01-99"; }, true},
      {"time", [](Fields& f) { f.time = "23:59"; }, true},
      {"message number", [](Fields& f) { f.number = "4711"; }, true},
      {"password", [](Fields& f) { f.password = "secret"; }, true},
      {"ninth letter of From", [](Fields& f) { f.from = "ABCDEFGHXYZ"; }, true},
      {"first letter of From", [](Fields& f) { f.from = "XBCDEFGHIJK"; }, false},
      {"subject", [](Fields& f) { f.subject = "Hello"; }, false},
      {"block count", [](Fields& f) { f.block_count = 4; }, false},
      {"conference", [](Fields& f) { f.conference = 6; }, false},
      {"body byte", [](Fields& f) { f.body_byte = '\xFE'; }, false},
  };
  TestContext t;
  set_message(t.ctx, Fields{});
  const std::string base = dupe_key(t.ctx);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fields f;
    c.change(f);
    set_message(t.ctx, f);
    EXPECT_EQ(dupe_key(t.ctx) == base, c.same);
  }
}

TEST(DupeKey, OneBodyByteApartIsAnotherKey) {
  TestContext t;
  set_message(t.ctx, Fields{});
  const std::string base = dupe_key(t.ctx);
  t.ctx.message.current_block[77] = 'x';
  EXPECT_NE(dupe_key(t.ctx), base);
}

// ---- check_duplicate ----

TEST(CheckDuplicate, SecondSightingIsADuplicateTreatedByTheSetting) {
  struct Case {
    int64_t dupe_checking;
    MessageDisposition disposition;
  };
  const Case cases[] = {
      {1, MessageDisposition::duplicate_killed},
      {2, MessageDisposition::duplicate_saved},
      {3, MessageDisposition::duplicate_saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dupe_checking);
    TestContext t;
    t.ctx.run.dupe_checking = c.dupe_checking;
    set_message(t.ctx, Fields{});
    check_duplicate(t.ctx);
    EXPECT_EQ(t.ctx.message.disposition, MessageDisposition::normal);
    EXPECT_EQ(t.ctx.run.duplicates_found, 0);
    EXPECT_EQ(t.ctx.dupes.slots[0], dupe_key(t.ctx));

    set_message(t.ctx, Fields{});
    check_duplicate(t.ctx);
    EXPECT_EQ(t.ctx.message.disposition, c.disposition);
    EXPECT_EQ(t.ctx.run.duplicates_found, 1);
    EXPECT_TRUE(t.ctx.dupes.slots[1].empty());  // not stored again
  }
}

TEST(CheckDuplicate, FullTableLetsTheOldestKeyGo) {
  TestContext t;
  t.ctx.run.dupe_checking = 1;
  auto message = [&](int i) {
    Fields f;
    f.from = "M" + std::to_string(i);
    set_message(t.ctx, f);
  };
  for (int i = 1; i <= 501; ++i) {
    message(i);
    check_duplicate(t.ctx);
  }
  EXPECT_EQ(t.ctx.run.duplicates_found, 0);
  message(2);
  EXPECT_EQ(t.ctx.dupes.slots[0], dupe_key(t.ctx));
  message(501);
  EXPECT_EQ(t.ctx.dupes.slots[499], dupe_key(t.ctx));
  // The first message has been pushed out and passes as new, pushing out the second.
  message(1);
  check_duplicate(t.ctx);
  EXPECT_EQ(t.ctx.message.disposition, MessageDisposition::normal);
  message(2);
  check_duplicate(t.ctx);
  EXPECT_EQ(t.ctx.message.disposition, MessageDisposition::normal);
  message(501);
  check_duplicate(t.ctx);
  EXPECT_EQ(t.ctx.message.disposition, MessageDisposition::duplicate_killed);
}

// ---- the duplicate file ----

TEST(DupeFile, SavedKeysReadBackUnchanged) {
  const std::string keys[] = {
      "Smith, J 1896 3 32640",  // a comma
      " leading 12 2 300",      // a leading blank
      std::string("CR\rin 1 2 3"), std::string("LF\nin 1 2 3"), std::string("nul\0x 1 2 3", 11),
  };
  TestContext t;
  t.ctx.run.source_id = "HOST";
  t.ctx.run.duplicates_found = 3;
  for (size_t i = 0; i < std::size(keys); ++i) t.ctx.dupes.slots[i] = keys[i];
  save_dupe_file(t.ctx);

  const std::string file = t.tp.read_file("HOST.DUP");
  std::string expected = " 3 Dupes\r\nHOST\r\n";
  for (const std::string& k : keys) expected += k + "\r\n";
  for (size_t i = std::size(keys); i < kDupeSlots; ++i) expected += "\r\n";
  EXPECT_EQ(file, expected);

  const DupeTable saved = t.ctx.dupes;
  t.ctx.dupes = DupeTable{};
  load_dupe_file(t.ctx);
  EXPECT_EQ(t.ctx.run.duplicates_found, 0);
  EXPECT_EQ(t.ctx.dupes.slots, saved.slots);
}

TEST(DupeFile, LoadFillsAsManySlotsAsTheFileHas) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> slots;
  };
  const Case cases[] = {
      {"missing", "", {}},
      {"two lines only", " 0 Dupes\r\nHOST\r\n", {}},
      {"two keys", " 1 Dupes\r\nHOST\r\nkey one\r\nkey two\r\n", {"key one", "key two"}},
      {"last line without its end",
       " 1 Dupes\r\nHOST\r\nkey one\r\nkey two",
       {"key one", "key two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext t;
    t.ctx.run.source_id = "HOST";
    if (!c.file.empty()) t.tp.write_file("HOST.DUP", c.file);
    t.ctx.dupes.slots[3] = "stale";
    load_dupe_file(t.ctx);
    DupeTable expected;
    std::copy(c.slots.begin(), c.slots.end(), expected.slots.begin());
    EXPECT_EQ(t.ctx.dupes.slots, expected.slots);
  }
}

TEST(DupeFile, LongFileFillsOnlyTheSlots) {
  TestContext t;
  t.ctx.run.source_id = "NODE";
  std::string file = " 0 Dupes\r\nNODE\r\n";
  for (int i = 1; i <= 100000; ++i) file += "key " + std::to_string(i) + "\r\n";
  t.tp.write_file("NODE.DUP", file);
  load_dupe_file(t.ctx);
  EXPECT_EQ(t.ctx.dupes.slots[0], "key 1");
  EXPECT_EQ(t.ctx.dupes.slots[499], "key 500");
}

TEST(DupeFile, DuplicateIsRecognisedInTheNextRun) {
  Fields f;
  {
    TestContext first;
    first.ctx.run.source_id = "HOST";
    first.ctx.run.dupe_checking = 2;
    load_dupe_file(first.ctx);
    set_message(first.ctx, f);
    check_duplicate(first.ctx);
    EXPECT_EQ(first.ctx.message.disposition, MessageDisposition::normal);
    save_dupe_file(first.ctx);
    // The next run starts in the same directory.
    TestContext second;
    second.tp.write_file("HOST.DUP", first.tp.read_file("HOST.DUP"));
    second.ctx.run.source_id = "HOST";
    second.ctx.run.dupe_checking = 2;
    load_dupe_file(second.ctx);
    set_message(second.ctx, f);
    check_duplicate(second.ctx);
    EXPECT_EQ(second.ctx.message.disposition, MessageDisposition::duplicate_saved);
    EXPECT_EQ(second.ctx.run.duplicates_found, 1);
  }
}

TEST(DupeFile, FailedSaveStopsTheRunAndKeepsTheOldFile) {
  for (Fault::Op op : {Fault::Op::create, Fault::Op::write, Fault::Op::close}) {
    SCOPED_TRACE(static_cast<int>(op));
    TestContext t;
    t.ctx.run.source_id = "HOST";
    const std::string old = " 0 Dupes\r\nHOST\r\nold key\r\n";
    t.tp.write_file("HOST.DUP", old);
    t.ctx.dupes.slots[0] = "new key";
    t.tp.files.faults.push_back({op, "HOST.DUP", kErrDeviceIo, 5});
    EXPECT_THROW(save_dupe_file(t.ctx), ProgramEnd);
    EXPECT_EQ(t.tp.read_file("HOST.DUP"), old);
  }
}

}  // namespace
}  // namespace tl::test
