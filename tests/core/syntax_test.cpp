/*
 * Shows the syntax screen, which also ends the program, and compares it with a table of lines and
 * colours. The fixed lines fill rows 1 to 15, so the typed command tail stands on row 16. A
 * recorded error continues that row and ends it; without one the cursor stays behind the closing
 * bracket.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/syntax_screen.h"
#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

using test::TestContext;

// The screen does not return to its caller, so the ending is caught here and its status handed
// back for comparison with the one passed in.
int syntax_status(Context& ctx, int status) {
  return test::ending_status([&] { show_syntax(ctx, status); });
}

struct Row {
  int colour;
  std::string text;
};

// The position in the table is the screen row, so a line added or removed here also moves the
// typed tail that the tests expect on row 16. The colour of an empty entry is not checked, as it
// has no cells.
const Row kRows[] = {
    {12, " Command Line Syntax "},
    {12, ""},
    {12, " HOST I          Input from Host.QWK to   Node.REP"},
    {12, " HOST O          Output to  Host.REP from Node.QWK"},
    {14, " -HOST           Read HOST.QWK and setup the HOST BBS"},
    {12, " -PATHS          Set path to QWKs and REPs"},
    {8, ""},
    {8, "                 Enter Door ID in place of HOST or NODE"},
    {8, "                 and do not enter .qwk or .rep"},
    {8, "                 (See DOC for more info)"},
    {8, ""},
    {8, "                 Be sure that your QWKs are not named QW0 or QW1"},
    {14, ""},
    {14, "                 You must have a HOST.QWK to create a setup"},
    {2, ""},
};

// Each cell of text in the colour its run was written in.
void expect_run(const Console& console, int row, int col, const std::string& text, int fg) {
  EXPECT_EQ(console.text_at(row, col, static_cast<int>(text.size())), text) << "row " << row;
  for (size_t i = 0; i < text.size(); ++i) {
    const Cell& cell = console.cell(row, col + static_cast<int>(i));
    EXPECT_EQ(cell.fg, fg) << "row " << row << " col " << col + i;
    EXPECT_EQ(cell.bg, 0) << "row " << row << " col " << col + i;
  }
}

TEST(SyntaxScreen, ShowsTheLinesInTheirColoursAndTheTypedTail) {
  TestContext t;
  Console& console = t.tp.console;
  // Text already on the screen must be gone, or row 1 would not match.
  console.write_line("left over from before");
  t.ctx.command_tail = "HOST I O";

  EXPECT_EQ(syntax_status(t.ctx, kStatusSyntax), kStatusSyntax);
  int row = 1;
  for (const Row& line : kRows) {
    expect_run(console, row, 1, line.text, line.colour);
    // Asking for 80 columns from the middle of a row yields only those up to the right edge, which
    // is why the expected blanks are 80 less the text.
    EXPECT_EQ(console.text_at(row, static_cast<int>(line.text.size()) + 1, 80),
              std::string(80 - line.text.size(), ' '));
    ++row;
  }
  expect_run(console, 16, 1, "  You typed >", 2);
  // The label is 13 characters long, so the tail starts in column 14. Its 8 characters put the
  // closing bracket in column 22.
  expect_run(console, 16, 14, "HOST I O", 22);
  expect_run(console, 16, 22, "<", 2);
  EXPECT_EQ(console.text_at(16, 23, 58), std::string(58, ' '));
  EXPECT_EQ(console.row(), 16);  // no line end after "<"
  EXPECT_EQ(console.fg(), 7);
  EXPECT_EQ(console.bg(), 0);
}

TEST(SyntaxScreen, RecordedErrorFollowsOnTheSameLineBlinking) {
  TestContext t;
  Console& console = t.tp.console;
  t.ctx.command_tail = "HOST I";
  // The error is placed in the context directly: number, text and an empty path. The screen shows
  // the first two.
  t.ctx.error = {53, "File Not Found", ""};

  EXPECT_EQ(syntax_status(t.ctx, kStatusFailed), kStatusFailed);
  expect_run(console, 16, 1, "  You typed >", 2);
  expect_run(console, 16, 14, "HOST I", 22);
  expect_run(console, 16, 20, "<", 2);
  // The tail is 6 characters here, so the bracket is in column 20 and the error starts right after
  // it.
  expect_run(console, 16, 21, "         [Error # 53  File Not Found]", 20);
  EXPECT_EQ(console.row(), 17);
  EXPECT_EQ(console.col(), 1);
  EXPECT_EQ(console.fg(), 7);
}

}  // namespace
}  // namespace tl
