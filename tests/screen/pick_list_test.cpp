/*
 * Feeds queued keys to pick_from_list and checks both the returned PickState and the cells on the
 * screen. Picker holds the platform and the state together, so a second pick carries on from the
 * first. A call runs until an exit key, or until the input ends, which counts as Escape. With
 * texts present, the state keeps one relation: highlight_row is 5 + selected - first_shown, where
 * 5 is the first inside row and both item numbers count from 1.
 */
#include "screen/pick_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_platform.h"

namespace tl {
namespace {

// The length has to be given: the key text begins with a zero byte, at which a plain literal would
// be cut off to an empty string.
const std::string kUp("\0H", 2);
const std::string kDown("\0P", 2);
const std::string kDelete("\0S", 2);

// Texts of one width, so no row keeps a tail of an earlier text.
std::vector<std::string> numbered_texts(int count) {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) {
    char text[16];
    // "Text 07" and "Text 20" are both 7 characters, the width that the screen checks read.
    std::snprintf(text, sizeof text, "Text %02d", i);
    texts.push_back(text);
  }
  return texts;
}

// Keys must be queued before pick is called, because the call does not return until it has used up
// what it needs.
struct Picker {
  test::TestPlatform t;
  PickState state;
  Console& console() { return t.console; }
  void keys(const std::vector<std::string>& keys) {
    for (const auto& k : keys) t.keys.press(k);
  }
  // The conference list's window: rows 4..18, columns 6..45, 13 inside rows.
  void pick(const std::vector<std::string>& items, int bottom = 18) {
    // The colours are frame, text and back. On the screen this gives a title of 1 on 3, texts of 0
    // on 3 and a bar of 0 on 7. A smaller bottom shortens the list: 7 leaves rows 5 and 6.
    pick_from_list(t.platform(), {kBlue, kLightGrey, kCyan}, items, static_cast<int>(items.size()),
                   state, {4, 6, bottom, 45});
  }
};

TEST(PickFromList, EntryDrawsTitleListAndBarOnTheFirstText) {
  Picker p;
  p.pick(numbered_texts(3));  // no keys: the input ends, which is Escape

  EXPECT_EQ(p.state.key_code, 27);
  EXPECT_EQ(p.state.selected, 1);
  EXPECT_EQ(p.state.highlight_row, 5);
  // The title stands in the top row of the frame itself, so it takes no row from the list.
  EXPECT_EQ(p.console().text_at(4, 9, 27), "[A]dd [D]el [E]dit [Escape]");
  EXPECT_EQ(p.console().cell(4, 9).fg, 1);
  EXPECT_EQ(p.console().cell(4, 9).bg, 3);
  EXPECT_EQ(p.console().cell(4, 6).glyph, 0xC9);
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(p.console().text_at(row, 8, 7), numbered_texts(3)[row - 5]);
    const Cell& cell = p.console().cell(row, 8);
    EXPECT_EQ(cell.fg, 0) << row;
    EXPECT_EQ(cell.bg, row == 5 ? 7 : 3) << "only the first text carries the bar, row " << row;
  }
  // On return the frame colour on the text colour is in force.
  EXPECT_EQ(p.console().fg(), 1);
  EXPECT_EQ(p.console().bg(), 7);
}

// Expected state once the keys are used up and the ended input has closed the list.
struct MoveCase {
  const char* name;
  std::vector<std::string> keys;
  int selected;
  int first_shown;
  int highlight_row;
};

std::vector<std::string> repeat(const std::string& key, int times) {
  return std::vector<std::string>(times, key);
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PickFromList, MovesAndScrollsTwentyTextsInThirteenRows) {
  // Twelve Downs take the bar from row 5 to row 17 while the list stands still; from the
  // thirteenth on the list scrolls under it. Thirty Downs stop at text 20, with 20 - 12 = 8 as the
  // first shown. Going up, the list scrolls back first and the bar stays on row 17; it moves only
  // once first_shown is 1 again.
  const std::vector<MoveCase> cases = {
      {"down to the last row", repeat(kDown, 12), 13, 1, 17},
      {"down past it scrolls one", repeat(kDown, 13), 14, 2, 17},
      {"further down keeps scrolling", repeat(kDown, 14), 15, 3, 17},
      {"down on the last text does nothing", repeat(kDown, 30), 20, 8, 17},
      {"up while scrolled scrolls back", join(repeat(kDown, 14), {kUp}), 14, 2, 17},
      {"up to the first text shown", join(repeat(kDown, 13), {kUp}), 13, 1, 17},
      {"then the bar moves up", join(repeat(kDown, 13), {kUp, kUp}), 12, 1, 16},
      {"up on the first text", {kUp, kUp}, 1, 1, 5},
      {"H and P act as Up and Down", {"P", "P", "P", "H"}, 3, 1, 7},
      {"digits, blank and h act as Down", {"5", " ", "h"}, 4, 1, 8},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picker p;
    const auto items = numbered_texts(20);
    p.keys(c.keys);
    p.pick(items);
    EXPECT_EQ(p.state.key_code, 27);
    EXPECT_EQ(p.state.selected, c.selected);
    EXPECT_EQ(p.state.first_shown, c.first_shown);
    EXPECT_EQ(p.state.highlight_row, c.highlight_row);
    for (int row = 5; row <= 17; ++row) {
      // Items count from 0 here and first_shown from 1: with first_shown 2, row 5 shows items[1],
      // which is "Text 02".
      EXPECT_EQ(p.console().text_at(row, 8, 7), items[c.first_shown + row - 6]) << row;
      EXPECT_EQ(p.console().cell(row, 8).bg, row == c.highlight_row ? 7 : 3) << row;
    }
    EXPECT_EQ(p.console().cell(18, 8).glyph, 0xC4) << "the list stays inside the frame";
  }
}

TEST(PickFromList, ScrollingLeavesTheTailOfALongerText) {
  Picker p;
  // The first Down moves the bar to row 6 and the second scrolls. "B" then overwrites a single
  // cell of the longer text in row 5, since rows are not blanked before they are redrawn.
  p.keys({kDown, kDown});
  p.pick({"A long first text", "B", "C"}, 7);  // two inside rows
  EXPECT_EQ(p.state.first_shown, 2);
  EXPECT_EQ(p.console().text_at(5, 8, 17), "B long first text");
  EXPECT_EQ(p.console().text_at(6, 8, 1), "C");
}

TEST(PickFromList, ExitKeysReturnTheirCodes) {
  // Delete and "S" both give 83, the code of the letter that ends Delete's key text. Capitals and
  // small letters give different codes, so a caller has to handle both.
  const std::vector<std::pair<std::string, int>> cases = {
      {"\r", 13}, {"\x1b", 27}, {"A", 65},  {"a", 97},     {"D", 68},
      {"d", 100}, {"E", 69},    {"e", 101}, {kDelete, 83}, {"S", 83},
  };
  for (const auto& [key, code] : cases) {
    SCOPED_TRACE(code);
    Picker p;
    // The Down shows that an exit key leaves the selection where it is. The last Enter must stay
    // unread, even when the exit key was Enter too.
    p.keys({kDown, key, "\r"});
    p.pick(numbered_texts(5));
    EXPECT_EQ(p.state.key_code, code);
    EXPECT_EQ(p.state.selected, 2);
    EXPECT_EQ(p.t.keys.pending(), 1u) << "the call returns at the exit key";
  }
}

TEST(PickFromList, CallingAgainMovesOnFromWhereTheLastCallLeft) {
  Picker p;
  p.keys({kDelete});
  p.pick(numbered_texts(5));
  ASSERT_EQ(p.state.selected, 1);
  // Entry itself moves on by one text: a new state goes to 1, and a state at 1 goes to 2. No keys
  // are queued for this call, so the move cannot come from a Down.
  p.pick(numbered_texts(5));
  EXPECT_EQ(p.state.selected, 2);
  EXPECT_EQ(p.state.highlight_row, 6);
}

TEST(PickFromList, CallingAgainOnTheLastTextShowsNoBarUntilAKeyMovesIt) {
  Picker p;
  // Stands for an earlier call that ended on the third of three texts, with the bar on row 7.
  // Entry has no further text to move to.
  p.state = {0, 3, 1, 7};
  p.pick(numbered_texts(3));
  EXPECT_EQ(p.state.selected, 3);
  for (int row = 5; row <= 7; ++row) EXPECT_EQ(p.console().cell(row, 8).bg, 3) << row;

  p.keys({kUp});
  p.pick(numbered_texts(3));
  EXPECT_EQ(p.state.selected, 2);
  EXPECT_EQ(p.console().cell(6, 8).bg, 7);
}

TEST(PickFromList, AnEmptyListSelectsNothing) {
  Picker p;
  // Moves and other keys have no effect without texts, but the exit keys still work: "d" returns
  // 100.
  p.keys({kDown, kUp, "x", "d"});
  p.pick({});
  EXPECT_EQ(p.state.key_code, 100);
  EXPECT_EQ(p.state.selected, 0);
  EXPECT_EQ(p.console().text_at(5, 7, 38), std::string(38, ' '));
  EXPECT_EQ(p.console().cell(5, 8).bg, 3);
}

}  // namespace
}  // namespace tl
