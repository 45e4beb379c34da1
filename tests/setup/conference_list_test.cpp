/*
 * Drives the conference list editor with scripted keys, then checks the map it leaves and the rows
 * it drew. ListEditor puts the map under test into a test context; edit() queues the whole script
 * first, since the editor runs to its end inside that one call. Prompts that were drawn over later
 * are looked up in the transcript attached as the console's display. In the maps, a node
 * conference of "x" marks an empty entry.
 */
#include "setup/conference_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_context.h"
#include "support/test_platform.h"
#include "support/transcript.h"

namespace tl {

// Found by argument lookup, for comparing maps.
inline bool operator==(const ConferenceEntry& a, const ConferenceEntry& b) {
  return a.host_conference == b.host_conference && a.node_conference == b.node_conference;
}

inline void PrintTo(const ConferenceEntry& e, std::ostream* os) {
  *os << "{" << e.host_conference << ", \"" << e.node_conference << "\"}";
}

namespace {

// The length is given because a text built from a pointer would stop at the leading zero byte and
// be empty.
const std::string kDown("\0P", 2);
const std::string kDelete("\0S", 2);

struct ListEditor {
  test::TestContext t;
  test::Transcript written;

  explicit ListEditor(ConferenceMap map) {
    t.ctx.door_id = "HOST";
    t.ctx.setup.node_id = "NODE";
    t.ctx.setup.conference_map = std::move(map);
    t.tp.console.set_display(&written);
  }
  // The transcript is destroyed before the context, so the console must let go of it first.
  ~ListEditor() { t.tp.console.set_display(nullptr); }
  ConferenceMap& map() { return t.ctx.setup.conference_map; }
  // Entry i of the map stands on row 5 + i, from column 8.
  std::string line(int row, int n = 26) const { return t.tp.console.text_at(row, 8, n); }
  // Runs the editor on the keys (each byte one key, except an extended key); the
  // input ending is the Escape that leaves it.
  void edit(const std::vector<std::string>& keys) {
    for (const auto& k : keys) {
      if (k[0] == '\0') {
        t.tp.keys.press(k);
      } else {
        t.tp.keys.type(k);
      }
    }
    edit_conference_list(t.ctx);
  }
};

TEST(EditConferenceList, AddFillsTheEmptyEntryOfANewSetup) {
  ListEditor e({{0, "x"}});
  e.edit({"A", "5\r", "12\r"});

  EXPECT_EQ(e.map(), (ConferenceMap{{5, "12"}}));
  EXPECT_EQ(e.line(5, 16), "HOST# 5 NODE# 12");
  EXPECT_EQ(e.t.tp.console.cell(6, 6).glyph, 0xD3) << "one entry: rows 4 to 6";
  // The three prompts, in order.
  const size_t host = e.written.text.find("HOST conf # ");
  // Each search starts at the previous hit, which checks the order as well as the presence.
  const size_t shown = e.written.text.find("HOST Conf #  5 ", host);
  const size_t node = e.written.text.find("NODE Conf #  ", shown);
  EXPECT_NE(host, std::string::npos);
  EXPECT_NE(shown, std::string::npos);
  EXPECT_NE(node, std::string::npos);
}

TEST(EditConferenceList, AddReusesTheFirstEmptyEntryAndGrowsOnlyWhenNoneIsLeft) {
  {
    ListEditor e({{1, "3"}, {2, "x"}, {4, "x"}});
    e.edit({"a", "9\r", "10\r"});
    EXPECT_EQ(e.map(), (ConferenceMap{{1, "3"}, {9, "10"}, {4, "x"}}));
  }
  {
    ListEditor e({{1, "3"}, {2, "5"}, {4, "7"}});
    e.edit({"A", "9\r", "10\r"});
    EXPECT_EQ(e.map(), (ConferenceMap{{1, "3"}, {2, "5"}, {4, "7"}, {9, "10"}}));
    EXPECT_EQ(e.t.ctx.setup.conference_lines.size(), 4u);
    EXPECT_EQ(e.line(8, 16), "HOST# 9 NODE# 10");
    EXPECT_EQ(e.t.tp.console.cell(9, 6).glyph, 0xD3) << "the window grew by one row";
  }
}

TEST(EditConferenceList, DeleteEmptiesTheHighlightedEntryInPlace) {
  ListEditor e({{1, "3"}, {2, "5"}, {6, "x"}});
  // The first D empties the second entry but keeps its host number. Had the later Downs led back
  // to the first entry, the last d would have emptied that one.
  e.edit({kDown, "D", kDown, kDown, "d"});
  EXPECT_EQ(e.map(), (ConferenceMap{{1, "3"}, {2, "x"}, {6, "x"}}));
  EXPECT_EQ(e.line(5), "HOST# 1 NODE# 3           ");
  EXPECT_EQ(e.line(6), " - Empty -                ");
  EXPECT_EQ(e.line(7), " - Empty -                ");
}

TEST(EditConferenceList, NodeConferenceAnswersBelowOneBecomeZero) {
  // The leading number decides: "12a" counts as 12 and is kept as text in capitals, while "abc"
  // counts as 0.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\r", "0"}, {"0\r", "0"}, {"-3\r", "0"}, {"abc\r", "0"}, {"12a\r", "12A"}, {"7\r", "7"},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    ListEditor e({{5, "12"}});
    e.edit({"E", typed});
    EXPECT_EQ(e.map(), (ConferenceMap{{5, stored}})) << "the host conference stays";
  }
}

TEST(EditConferenceList, EnterEditsTheHighlightedLine) {
  ListEditor e({{1, "3"}, {2, "5"}});
  e.edit({kDown, "\r", "8\r"});
  EXPECT_EQ(e.map(), (ConferenceMap{{1, "3"}, {2, "8"}}));
  EXPECT_EQ(e.line(6, 15), "HOST# 2 NODE# 8");
}

TEST(EditConferenceList, DeleteKeyAndSMoveTheBarWithoutActing) {
  ListEditor e({{1, "3"}, {2, "5"}, {4, "7"}});
  // The second byte of the Delete key is an S, so neither key may delete; together they take the
  // bar to the third entry.
  e.edit({kDelete, "S", "d"});
  EXPECT_EQ(e.map(), (ConferenceMap{{1, "3"}, {2, "5"}, {4, "x"}}));
}

TEST(EditConferenceList, AnEmptyMapIgnoresDeleteAndEditAndGrowsOnAdd) {
  ListEditor e({});
  // The first three keys must ask nothing, or they would swallow the answers meant for A.
  e.edit({"d", "e", "\r", "A", "3\r", "4\r"});
  EXPECT_EQ(e.map(), (ConferenceMap{{3, "4"}}));
}

TEST(EditConferenceList, FourteenEntriesStopTheWindowAtRow18) {
  ConferenceMap map;
  for (int i = 1; i <= 14; ++i) map.push_back({i, std::to_string(i)});
  ListEditor e(map);
  e.edit({});
  // Fourteen rows from row 5 would put the border on row 19; it stays on 18, and row 17 holds
  // entry 13.
  EXPECT_EQ(e.t.tp.console.cell(18, 6).glyph, 0xD3);
  EXPECT_EQ(e.line(17, 17), "HOST# 13 NODE# 13");
}

}  // namespace
}  // namespace tl
