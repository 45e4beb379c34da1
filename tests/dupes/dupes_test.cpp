/*
 * Checks how repeated messages are told by a short text key, how a fixed table of such keys judges
 * each message, and how that table survives from one run to the next in a file named after the
 * source id. Test fields are laid out as a padded header and one body block, which give the key.
 * The verdict call both looks the key up and stores a new one, so the order of calls decides what
 * counts as seen. Saving writes the table oldest key first, and loading replaces the table in
 * memory.
 */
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

// The default sender has eleven letters so that the cut to eight in the key shows. Empty fields
// still count, since keyed() pads them with blanks: an empty subject adds 25 * 32 = 800.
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
  // A byte above 127 tells an unsigned sum from a signed one: 128 * 255 is 32640, while 128 * -1
  // would be -128.
  char body_byte = '\xFF';
};

// A message as the conversion holds it when it is keyed: its converted header and
// its first body block.
struct Keyed {
  MessageState message;
  Block first_body{};
  // Worked out afresh at each call, so a test can change the message or the block and ask again.
  std::string key() const { return dupe_key(message, first_body); }
};

// Pads or cuts each text to its header width, because the number of blanks goes into the key's
// first sum.
Keyed keyed(const Fields& f) {
  Keyed k;
  MessageHeader& h = k.message.header;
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
  // The number is set apart from its text, which stays blank above. The 3 in the expected key can
  // therefore come only from here.
  k.message.block_count = f.block_count;
  k.message.conference_number = f.conference;
  k.first_body.fill(f.body_byte);
  return k;
}

TEST(DupeKey, NameThenThreeNumbers) {
  // S: status 32 + reference 8 blanks 256 + To 800 + Subject 800 + 3 blocks + conference 5.
  // S2: 128 bytes of 255, counted unsigned.
  EXPECT_EQ(keyed(Fields{}).key(), "ABCDEFGH 1896 3 32640");
}

// Each row changes one field of the defaults and says whether the key must stay the same. Block
// count 4 and conference 6 both raise the first sum from 1896 to 1897.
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
  const std::string base = keyed(Fields{}).key();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fields f;
    c.change(f);
    EXPECT_EQ(keyed(f).key() == base, c.same);
  }
}

// Byte 77 drops from 255 to 120, so the body sum falls by 135, from 32640 to 32505.
TEST(DupeKey, OneBodyByteApartIsAnotherKey) {
  Keyed k = keyed(Fields{});
  const std::string base = k.key();
  k.first_body[77] = 'x';
  EXPECT_NE(k.key(), base);
}

// ---- the verdict ----

TEST(DupeVerdict, SecondSightingIsADuplicateTreatedByTheMode) {
  struct Case {
    int64_t dupe_checking;
    MessageDisposition disposition;
  };
  // Mode 1 kills a duplicate, modes 2 and 3 save it. The first sighting is normal in each of them.
  const Case cases[] = {
      {1, MessageDisposition::duplicate_killed},
      {2, MessageDisposition::duplicate_saved},
      {3, MessageDisposition::duplicate_saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dupe_checking);
    // A new table for each mode, or the key stored under the mode before would make the first
    // sighting a duplicate.
    DupeTable table;
    const std::string key = keyed(Fields{}).key();
    const DupeVerdict first = dupe_verdict(table, key, c.dupe_checking);
    EXPECT_FALSE(first.seen);
    EXPECT_EQ(first.disposition, MessageDisposition::normal);
    EXPECT_EQ(table.slots[0], key);

    const DupeVerdict second = dupe_verdict(table, key, c.dupe_checking);
    EXPECT_TRUE(second.seen);
    EXPECT_EQ(second.disposition, c.disposition);
    EXPECT_TRUE(table.slots[1].empty());  // not stored again
  }
}

TEST(DupeVerdict, FullTableLetsTheOldestKeyGo) {
  DupeTable table;
  auto key = [](int i) { return "M" + std::to_string(i); };
  // The table has 500 slots, so M501 takes the place of M1.
  for (int i = 1; i <= 501; ++i) EXPECT_FALSE(dupe_verdict(table, key(i), 1).seen) << i;
  // Age 0 is the oldest key. M2 to M501 are left, so age 0 gives M2 and age 499 gives M501.
  for (int age = 0; age < kDupeSlots; ++age) EXPECT_EQ(key_by_age(table, age), key(age + 2));
  // The first key has been pushed out and passes as new, pushing out the second.
  EXPECT_FALSE(dupe_verdict(table, key(1), 1).seen);
  // Storing M1 again pushed out M2, so M2 is new as well and pushes out M3. M501 is far from the
  // oldest and stays.
  EXPECT_FALSE(dupe_verdict(table, key(2), 1).seen);
  const DupeVerdict last = dupe_verdict(table, key(501), 1);
  EXPECT_TRUE(last.seen);
  EXPECT_EQ(last.disposition, MessageDisposition::duplicate_killed);
}

// ---- the duplicate file ----

TEST(DupeFile, SavedKeysReadBackUnchanged) {
  // Only CR and LF together end a line, so a lone one must survive inside a key. The last key
  // gives its length because a plain literal would end at the nul.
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
  // Empty slots are written as empty lines, so the file has 502 lines however few keys there are.
  for (size_t i = std::size(keys); i < kDupeSlots; ++i) expected += "\r\n";
  EXPECT_EQ(file, expected);

  const DupeTable saved = t.ctx.dupes;
  // Emptied first, so that the keys compared below can only have come from the file.
  t.ctx.dupes = DupeTable{};
  load_dupe_file(t.ctx);
  // The count in the first line is not carried over: the next run starts again at 0.
  EXPECT_EQ(t.ctx.run.duplicates_found, 0);
  EXPECT_EQ(t.ctx.dupes.slots, saved.slots);
}

// However often the full table has let its oldest key go, the file lists the keys
// oldest first, and the next run reads them back in that order.
TEST(DupeFile, FullTableIsSavedOldestFirst) {
  auto key = [](int i) { return "M" + std::to_string(i); };
  // Exactly full, one past full, both sides of the second time round, and a point in the middle of
  // a round.
  for (const int added : {500, 501, 999, 1000, 1234}) {
    SCOPED_TRACE(added);
    TestContext t;
    t.ctx.run.source_id = "HOST";
    for (int i = 1; i <= added; ++i) dupe_verdict(t.ctx.dupes, key(i), 1);
    save_dupe_file(t.ctx);
    std::string expected = " 0 Dupes\r\nHOST\r\n";
    // The last 500 keys, oldest first: after 1234 keys these are M735 to M1234.
    for (int i = added - kDupeSlots + 1; i <= added; ++i) expected += key(i) + "\r\n";
    EXPECT_EQ(t.tp.read_file("HOST.DUP"), expected);
    load_dupe_file(t.ctx);
    EXPECT_TRUE(dupe_verdict(t.ctx.dupes, key(added), 1).seen);
    // The key just before the oldest saved one, M734 after 1234 keys, is new. This call stores it,
    // so it must then be the newest, at age 499.
    EXPECT_FALSE(dupe_verdict(t.ctx.dupes, key(added - kDupeSlots), 1).seen);
    EXPECT_EQ(key_by_age(t.ctx.dupes, kDupeSlots - 1), key(added - kDupeSlots));
  }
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
    // Loading must clear what the table held before, even when there is no file.
    t.ctx.dupes.slots[3] = "stale";
    load_dupe_file(t.ctx);
    DupeTable expected;
    std::copy(c.slots.begin(), c.slots.end(), expected.slots.begin());
    EXPECT_EQ(t.ctx.dupes.slots, expected.slots);
  }
}

// Of 100000 keys the first 500 are taken and the rest must not run past the table.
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
    EXPECT_FALSE(dupe_verdict(first.ctx.dupes, keyed(f).key(), 2).seen);
    save_dupe_file(first.ctx);
    // The next run starts in the same directory.
    TestContext second;
    // The file is all that passes from the first run's context to the second. The key is worked
    // out again from the same fields.
    second.tp.write_file("HOST.DUP", first.tp.read_file("HOST.DUP"));
    second.ctx.run.source_id = "HOST";
    second.ctx.run.dupe_checking = 2;
    load_dupe_file(second.ctx);
    EXPECT_EQ(dupe_verdict(second.ctx.dupes, keyed(f).key(), 2).disposition,
              MessageDisposition::duplicate_saved);
  }
}

TEST(DupeFile, FailedSaveStopsTheRunAndKeepsTheOldFile) {
  for (Fault::Op op : {Fault::Op::create, Fault::Op::write, Fault::Op::close}) {
    SCOPED_TRACE(static_cast<int>(op));
    TestContext t;
    t.ctx.run.source_id = "HOST";
    const std::string old = " 0 Dupes\r\nHOST\r\nold key\r\n";
    t.tp.write_file("HOST.DUP", old);
    // Differs from the key on disk, so an unchanged file shows that nothing of the failed save got
    // into it.
    t.ctx.dupes.slots[0] = "new key";
    t.tp.files.faults.push_back({op, "HOST.DUP", kErrDeviceIo, 5});
    // Even a failure at the close, after the keys were written, must leave the old file whole.
    EXPECT_THROW(save_dupe_file(t.ctx), ProgramEnd);
    EXPECT_EQ(t.tp.read_file("HOST.DUP"), old);
  }
}

}  // namespace
}  // namespace tl::test
