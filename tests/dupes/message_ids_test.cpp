/*
 * Checks the duplicate test that weighs message ids together with the shorter keys, and the file
 * that keeps the ids between runs. A message is judged against an id table and a key table, then
 * recorded with its verdict, and its key is stored only if the verdict asks for it. Judging has to
 * come first, since a message already recorded would find itself. A matching id proves a
 * duplicate, while a matching key with a different id is a look-alike that passes as fresh.
 */
#include "dupes/message_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dupes/key_table.h"
#include "dupes/message_id_file.h"
#include "platform/program_end.h"
#include "support/test_context.h"

namespace tl::test {
namespace {

struct Message {
  std::string id = "<1@host>";
  int64_t conference = 5;
  std::string from = "ANN EXAMPLE";
  std::string date = "12-24-26";
  std::string time = "03:10";
  std::string key = "ANN EXAM 4000 3 9000";

  MessageFacts facts() const { return {id, conference, from, date, time, key}; }
};

// The tables after the messages went through the test, each recorded as the
// conversion records it; the key table stores only fresh keys.
struct Tables {
  MessageIdTable ids;
  DupeTable keys;
  size_t next_slot = 0;

  // The id is recorded whatever the verdict, the key only when stores_key() agrees.
  IdVerdict pass(const Message& m) {
    const IdVerdict verdict = judge_duplicate(m.facts(), ids, keys);
    record_message_id(m.facts(), verdict, ids);
    // The slot number moves on only for stored keys and wraps round: with 500 slots, the 501st
    // stored key overwrites slot 0.
    if (stores_key(verdict)) put_key(keys, static_cast<int>(next_slot++ % kDupeSlots), m.key);
    return verdict;
  }
};

TEST(MessageIds, IdsMakeTheDuplicateTestExact) {
  // Starts from the default message, so each row differs from the first message only in what it
  // sets.
  auto changed = [](auto change) {
    Message m;
    change(m);
    return m;
  };
  const Message first;
  struct Case {
    const char* what;
    Message second;
    // An id counts only together with conference, author and time. When one of these differs the
    // key decides: the row at 03:11 has the same key and is a duplicate by key, while the row from
    // BOB has another key and is fresh.
    IdVerdict verdict;
  } cases[] = {
      {"the same message again", first, IdVerdict::duplicate_by_id},
      {"the same id in another conference", changed([](auto& m) {
         m.conference = 6;
         m.key = "other key";
       }),
       IdVerdict::fresh},
      {"the same key with another id: a look-alike", changed([](auto& m) { m.id = "<2@host>"; }),
       IdVerdict::fresh_lookalike},
      {"the same key without an id", changed([](auto& m) { m.id.clear(); }),
       IdVerdict::duplicate_by_key},
      {"the same id and key at another time", changed([](auto& m) { m.time = "03:11"; }),
       IdVerdict::duplicate_by_key},
      {"the same id and conference from another author", changed([](auto& m) {
         m.from = "BOB";
         m.key = "BOB key";
       }),
       IdVerdict::fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New tables for each row, so the second message is judged against the first one alone.
    Tables t;
    ASSERT_EQ(t.pass(first), IdVerdict::fresh);
    EXPECT_EQ(t.pass(c.second), c.verdict);
  }
}

TEST(MessageIds, AKeyWithNoRecordedIdIsTestedByTheKeyAlone) {
  // A key table from before there were ids.
  Tables t;
  Message m;
  // Put in directly, without recording an id, so there is no id to compare with and the key must
  // decide.
  put_key(t.keys, 0, m.key);
  EXPECT_EQ(t.pass(m), IdVerdict::duplicate_by_key);
  // Its id is now recorded with the key: another id is a look-alike.
  m.id = "<other@host>";
  EXPECT_EQ(t.pass(m), IdVerdict::fresh_lookalike);
  // A look-alike's key was not stored again.
  EXPECT_EQ(std::count(t.keys.slots.begin(), t.keys.slots.end(), m.key), 1);
}

TEST(MessageIds, FindsMessagesWhoseKeysLeftTheTable) {
  Tables t;
  // Twice as many messages as key slots: after the first pass only the keys of the second half are
  // left, so the first half can be found by id alone. The id table must hold at least these 1000
  // entries.
  std::vector<Message> packet(2 * kDupeSlots);
  for (size_t i = 0; i < packet.size(); ++i) {
    packet[i].id = "<" + std::to_string(i) + "@host>";
    packet[i].key = "key " + std::to_string(i);
    ASSERT_EQ(t.pass(packet[i]), IdVerdict::fresh);
  }
  for (const Message& m : packet) ASSERT_EQ(t.pass(m), IdVerdict::duplicate_by_id) << m.id;
}

TEST(MessageIds, KeepsTheNewestEntriesOnly) {
  MessageIdTable ids;
  // Left empty, so that only the id table can make a message a duplicate.
  const DupeTable keys;
  // The loop runs one past the limit, which pushes out just the first entry, <0>.
  for (size_t i = 0; i <= kMaxMessageIds; ++i) {
    Message m;
    m.id = "<" + std::to_string(i) + ">";
    record_message_id(m.facts(), IdVerdict::fresh, ids);
  }
  EXPECT_EQ(ids.entries.size(), kMaxMessageIds);
  Message oldest, second;
  oldest.id = "<0>";
  second.id = "<1>";
  // Only judged, not recorded: recording <0> again could push out <1> before it is looked up.
  EXPECT_EQ(judge_duplicate(oldest.facts(), ids, keys), IdVerdict::fresh);
  EXPECT_EQ(judge_duplicate(second.facts(), ids, keys), IdVerdict::duplicate_by_id);
}

// A key is tied to its id only among the newest kKeyedIds entries. Once the first message's entry
// is older than that, another id with the same key no longer passes as a look-alike.
TEST(MessageIds, AKeyRecordedBeforeTheNewestIsTestedByItself) {
  Tables t;
  Message first;
  t.pass(first);
  for (size_t i = 0; i < kKeyedIds; ++i) {
    Message other;
    other.id = "<other " + std::to_string(i) + ">";
    other.key = "other key " + std::to_string(i);
    // Recorded without pass(), so the key table is left alone and still holds the first message's
    // key.
    record_message_id(other.facts(), IdVerdict::fresh, t.ids);
  }
  Message lookalike = first;
  lookalike.id = "<2@host>";
  EXPECT_EQ(judge_duplicate(lookalike.facts(), t.ids, t.keys), IdVerdict::duplicate_by_key);
}

TEST(MessageIdFile, WritesEachEntryAsALineThatReadsBackTheSame) {
  const MessageIdEntry entries[] = {
      {4001, 0x0123456789abcdefULL, 0xfedcba9876543210ULL, "<6955AF64.3581.dove-gen@example.org>"},
      {0, 0, 0, "100% <with blanks>\tand a tab\x7F"},
  };
  // Conference in decimal, then stamp and key digest as 16 hex digits each, then the id.
  EXPECT_EQ(message_id_line(entries[0]),
            "4001 0123456789abcdef fedcba9876543210 <6955AF64.3581.dove-gen@example.org>");
  // The id comes last and runs to the end of the line, so its blanks can stay. The percent sign,
  // the tab and byte 7F are written as % and two hex digits, which keeps the line readable back
  // without doubt.
  EXPECT_EQ(message_id_line(entries[1]),
            "0 0000000000000000 0000000000000000 100%25 <with blanks>%09and a tab%7f");
  for (const MessageIdEntry& entry : entries) {
    const auto back = parse_message_id_line(message_id_line(entry));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->conference, entry.conference);
    EXPECT_EQ(back->stamp, entry.stamp);
    EXPECT_EQ(back->key_digest, entry.key_digest);
    EXPECT_EQ(back->id, entry.id);
  }
  // In turn: an empty line, a conference that is no number, a stamp of 15 digits, an empty id, a
  // missing number, and an escape cut short.
  for (const char* bad :
       {"", "x 0000000000000000 0000000000000000 <a>", "1 000000000000000 0000000000000000 <a>",
        "1 0000000000000000 0000000000000000 ", "1 0000000000000000 <a>",
        "1 0000000000000000 0000000000000000 bad%2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_message_id_line(bad));
  }
}

TEST(MessageIdFile, SavedTableLoadsBackInTheNextRun) {
  TestContext first;
  first.ctx.run.source_id = "HOST";
  Tables t;
  Message m;
  t.pass(m);
  save_message_id_file(first.ctx, t.ids);
  const std::string file = first.tp.read_file("HOST.MID");
  EXPECT_EQ(file.substr(0, 14), " 1 Ids\r\nHOST\r\n");

  TestContext second;
  second.ctx.run.source_id = "HOST";
  // A line that does not parse is skipped and does not cost the good entry before it.
  second.tp.write_file("HOST.MID", file + "a damaged line\r\n");
  MessageIdTable ids;
  load_message_id_file(second.ctx, ids);
  ASSERT_EQ(ids.entries.size(), 1u);
  // With an empty key table the verdict can only come from the loaded id.
  EXPECT_EQ(judge_duplicate(m.facts(), ids, DupeTable{}), IdVerdict::duplicate_by_id);
}

TEST(MessageIdFile, NoFileIsAnEmptyTableAndAnUnreadableOneStopsTheRun) {
  TestContext none;
  none.ctx.run.source_id = "HOST";
  MessageIdTable ids;
  // An entry from before the load, to show that a missing file empties the table.
  add_message_id(ids, MessageIdEntry{1, 2, 3, "<old>"});
  load_message_id_file(none.ctx, ids);
  EXPECT_TRUE(ids.entries.empty());

  TestContext unreadable;
  unreadable.ctx.run.source_id = "HOST";
  unreadable.tp.write_file("HOST.MID", " 0 Ids\r\nHOST\r\n");
  unreadable.tp.files.faults.push_back({Fault::Op::open_input, "HOST.MID", kErrDeviceIo});
  // A file that is there but can not be opened must not pass for a missing one, or the run would
  // go on without the ids it holds.
  EXPECT_THROW(load_message_id_file(unreadable.ctx, ids), ProgramEnd);
}

TEST(MessageIdFile, FailedSaveStopsTheRunAndKeepsTheOldFile) {
  for (Fault::Op op : {Fault::Op::create, Fault::Op::write, Fault::Op::close}) {
    SCOPED_TRACE(static_cast<int>(op));
    TestContext t;
    t.ctx.run.source_id = "HOST";
    const std::string old = " 0 Ids\r\nHOST\r\n";
    t.tp.write_file("HOST.MID", old);
    MessageIdTable ids;
    // Gives the save an entry that the old file lacks, so a partly written file would show.
    add_message_id(ids, MessageIdEntry{1, 2, 3, "<new>"});
    t.tp.files.faults.push_back({op, "HOST.MID", kErrDeviceIo, 5});
    EXPECT_THROW(save_message_id_file(t.ctx, ids), ProgramEnd);
    EXPECT_EQ(t.tp.read_file("HOST.MID"), old);
  }
}

}  // namespace
}  // namespace tl::test
