/*
 * Types keys into read_field and compares the text it returns with the echo it leaves on the
 * screen. The table of FieldCase values covers single keys and their replacements, each run in the
 * same prepared row and closed by Enter. The ReadFieldEnd tests cover the limits: the longest
 * text, a field that wraps to the next row, and input that ends too soon. The last test records
 * the separate writes of blink_cursor, whose middle steps cannot be seen in the final screen.
 */
#include "screen/read_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_end.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

const std::string kLeft("\0K", 2);
const std::string kRight("\0M", 2);
const std::string kDelete("\0S", 2);
const std::string kUp("\0H", 2);
const std::string kDown("\0P", 2);
const std::string kF1("\0;", 2);
const std::string kHome("\0G", 2);

struct FieldCase {
  // Becomes part of the test's name in gtest, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> keys;  // each one key text
  LetterCase letters;
  std::string result;
};

// Every byte of text as one key.
std::vector<std::string> typed(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.push_back(std::string(1, c));
  return keys;
}

// Lets the table chain plain text and special keys into one key list. The first list is taken by
// value, so the append leaves the caller's list as it was.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReadField : public ::testing::TestWithParam<FieldCase> {};

// The field starts at row 5, column 10 on a screen of '.'; after Enter the echo
// of the result stands there, the cell after it is blank, and the cursor is on
// the next row.
TEST_P(ReadField, KeysGiveTheTextAndItsEcho) {
  const FieldCase& c = GetParam();
  test::TestPlatform t;
  Console& console = t.console;
  console.locate(5, 1);
  // The dots show up any write to the left of the field, and the blank after the echo stands out
  // against them.
  console.write(std::string(80, '.'));
  console.locate(5, 10);
  for (const auto& key : c.keys) t.keys.press(key);
  t.keys.press("\r");

  // Starts filled to show that the old text is neither kept nor offered for editing: Enter alone
  // gives an empty result.
  std::string result = "old value";
  read_field(t.platform(), result, c.letters);

  EXPECT_EQ(result, c.result);
  EXPECT_EQ(console.text_at(5, 10, static_cast<int>(c.result.size()) + 1), c.result + " ");
  EXPECT_EQ(console.text_at(5, 1, 9), std::string(9, '.'));
  EXPECT_EQ(console.row(), 6);
  EXPECT_EQ(console.col(), 1);
  EXPECT_EQ(t.keys.pending(), 0u);
}

// Backspace, Left and Delete each take back the last character, so "ab", Left, "c" gives "ac"; on
// an empty field they do nothing. Right types a blank. A double quote becomes a single one, a
// semicolon a colon and a comma a full stop. Capitals change a to z and leave signs and bytes
// above 127 alone. Other extended keys and a lone zero byte are dropped, but Escape and Tab are
// stored as text.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadField,
    ::testing::Values(
        FieldCase{"EnterOnly", {}, LetterCase::as_typed, ""},
        FieldCase{"PlainText", typed("C:\\QWK\\"), LetterCase::as_typed, "C:\\QWK\\"},
        FieldCase{"BackspaceTakesBack", typed("ab\bc"), LetterCase::as_typed, "ac"},
        FieldCase{"LeftTakesBack", typed("ab") + std::vector{kLeft} + typed("c"),
                  LetterCase::as_typed, "ac"},
        FieldCase{"DeleteTakesBack", typed("abc") + std::vector{kDelete, kDelete},
                  LetterCase::as_typed, "a"},
        FieldCase{"TakingBackAnEmptyField", typed("\b") + std::vector{kLeft} + typed("x"),
                  LetterCase::as_typed, "x"},
        FieldCase{"RightTypesABlank", typed("a") + std::vector{kRight} + typed("b"),
                  LetterCase::as_typed, "a b"},
        FieldCase{
            "OtherExtendedKeysIgnored",
            typed("a") + std::vector{kUp, kDown, kF1, kHome, std::string(1, '\0')} + typed("b"),
            LetterCase::as_typed, "ab"},
        FieldCase{"Replacements", typed("\"Hi\"; a,b"), LetterCase::as_typed, "'Hi': a.b"},
        FieldCase{"UpperCase", typed("abz09{}`~\x84\xE1"), LetterCase::capitals,
                  "ABZ09{}`~\x84\xE1"},
        FieldCase{"LowerKept", typed("Mixed Case"), LetterCase::as_typed, "Mixed Case"},
        FieldCase{"EscapeAndTabTyped", typed("a\x1b\tb"), LetterCase::as_typed, "a\x1b\tb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFieldEnd, TheSeventyFirstCharacterEndsTheField) {
  test::TestPlatform t;
  Console& console = t.console;
  console.locate(3, 1);
  // The "y" is the 71st character: it is still stored, and it ends the field without Enter. "z"
  // and Enter are left for the next read, and the cursor stays behind the text instead of going to
  // the next row.
  t.keys.type(std::string(70, 'x') + "y" + "z\r");
  std::string result;
  read_field(t.platform(), result, LetterCase::as_typed);
  EXPECT_EQ(result, std::string(70, 'x') + "y");
  EXPECT_EQ(console.text_at(3, 1, 72), std::string(70, 'x') + "y ");
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.col(), 72);
  EXPECT_EQ(t.keys.pending(), 2u);
}

TEST(ReadFieldEnd, TheEraseStaysOnTheCursorsRow) {
  test::TestPlatform t;
  Console& console = t.console;
  // Two cells are left in this row, so "a" and "b" fit and "c" wraps.
  console.locate(5, 79);
  t.keys.type("abc\b\b\r");
  std::string result;
  read_field(t.platform(), result, LetterCase::as_typed);
  // The echo wrapped to row 6; taking back "c" and "b" blanks column 1 of row 6
  // twice and leaves "b" standing at the end of row 5.
  EXPECT_EQ(result, "a");
  EXPECT_EQ(console.text_at(5, 79, 2), "ab");
  EXPECT_EQ(console.text_at(6, 1, 2), "  ");
  EXPECT_EQ(console.row(), 7);
}

TEST(ReadFieldEnd, InputEndingBeforeEnterEndsTheProgramInFailure) {
  test::TestPlatform t;
  t.keys.type("abc");
  std::string result;
  // With no Enter to come, the read must end the program instead of handing back the unfinished
  // "abc".
  EXPECT_EQ(test::ending_status([&] { read_field(t.platform(), result, LetterCase::as_typed); }), 1)
      << "-1: read_field returned";
}

// Records every write the console makes, to see the steps of the flicker.
struct RecordedWrite {
  int row, col;
  std::string bytes;
  // Needed so that EXPECT_EQ can compare whole lists of writes.
  bool operator==(const RecordedWrite&) const = default;
};

// A cell keeps just its last write, so the block and the shade would be lost without this. The
// bytes are copied because a string_view does not own them and they may be gone after the call.
class RecordingDisplay : public Display {
 public:
  void text_written(int row, int col, std::string_view bytes) override {
    writes.push_back({row, col, std::string(bytes)});
  }
  std::vector<RecordedWrite> writes;
};

TEST(BlinkCursor, BlockShadeThenBlankWithTheCursorKept) {
  test::TestPlatform t;
  Console& console = t.console;
  RecordingDisplay display;
  console.set_colour(14, 1);
  // In the last column a write would normally carry the cursor on to the next row. Here all three
  // writes must hit column 80 and the cursor must be back there at the end.
  console.locate(12, 80);
  // Attached after the setup, so that only blink_cursor's writes are recorded. It is detached
  // again because display is destroyed before the console, which would otherwise keep a dangling
  // pointer.
  console.set_display(&display);
  blink_cursor(t.console);
  console.set_display(nullptr);
  const std::vector<RecordedWrite> expected = {{12, 80, "\xDB"}, {12, 80, "\xB0"}, {12, 80, " "}};
  EXPECT_EQ(display.writes, expected);
  EXPECT_EQ(console.cell(12, 80), (Cell{' ', 14, 1}));
  EXPECT_EQ(console.row(), 12);
  EXPECT_EQ(console.col(), 80);
}

}  // namespace
}  // namespace tl
