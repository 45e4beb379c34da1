/*
 * Draws windows over a screen of marker cells and checks what was painted, what was left alone,
 * and which colours and cursor position stay in force afterwards. The parameterized test walks the
 * whole marked area for several shapes, down to a window that is all frame. The others cover
 * removing a window, the fixed prompt box and the backdrop.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_platform.h"

namespace tl {
namespace {

// A screen full of '.' in colour 2 on 5, so cells a window must not touch show it.
void fill_marker(Console& console) {
  console.set_colour(2, 5);
  for (int row = 1; row <= 24; ++row) {
    console.locate(row, 1);
    console.write(std::string(kScreenCols, '.'));
  }
}

// Both corners belong to the window, so the smallest one here, 1,1 to 2,2, is four corner cells.
struct Frame {
  int top, left, bottom, right;
};

class WindowFrames : public ::testing::TestWithParam<Frame> {};

TEST_P(WindowFrames, FrameInsideAndNothingElse) {
  const Frame f = GetParam();
  test::TestPlatform t;
  Console& console = t.console;
  fill_marker(console);
  // The colours are frame, text and back. The text colour paints no cell here; it shows in the
  // colour left in force, 11 on 1.
  draw_window(t.console, {kYellow, kLightCyan, kBlue}, {f.top, f.left, f.bottom, f.right});

  // Inside columns: 57 - 24 - 1 = 32 for the first shape. With left 10 and right 11 it is 0, and
  // each row is just its two frame glyphs.
  const int n = f.right - f.left - 1;
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell& cell = console.cell(row, col);
      const bool inside_rect = row >= f.top && row <= f.bottom && col >= f.left && col <= f.right;
      if (!inside_rect) {
        ASSERT_EQ(cell, (Cell{'.', 2, 5})) << row << "," << col;
        continue;
      }
      // Frame and blanks alike are drawn in the frame colour on the back colour.
      ASSERT_EQ(cell.fg, 14) << row << "," << col;
      ASSERT_EQ(cell.bg, 1) << row << "," << col;
    }
  }
  // The four sides use four different glyphs, so a frame drawn with two sides swapped fails.
  EXPECT_EQ(console.text_at(f.top, f.left, n + 2), "\xC9" + std::string(n, '\xCD') + "\xB8");
  for (int row = f.top + 1; row < f.bottom; ++row) {
    EXPECT_EQ(console.text_at(row, f.left, n + 2), "\xBA" + std::string(n, ' ') + "\xB3");
  }
  EXPECT_EQ(console.text_at(f.bottom, f.left, n + 2), "\xD3" + std::string(n, '\xC4') + "\xD9");

  EXPECT_EQ(console.fg(), 11);
  EXPECT_EQ(console.bg(), 1);
  // The cursor ends below the window, so a caller has to place it before writing inside.
  EXPECT_EQ(console.row(), f.bottom + 1);
  EXPECT_EQ(console.col(), 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowFrames,
                         ::testing::Values(Frame{11, 24, 19, 57},  // the viewer's window
                                           Frame{4, 6, 18, 45},    // the conference list
                                           Frame{3, 10, 6, 11},    // no inside columns
                                           Frame{3, 10, 4, 30},    // no middle rows
                                           Frame{1, 1, 2, 2}));

TEST(Window, AllBlackWindowRemovesAWindow) {
  test::TestPlatform t;
  Console& console = t.console;
  fill_marker(console);
  draw_window(t.console, {kBlack, kLightGrey, kRed}, {11, 24, 19, 57});
  // Removal is painting over: the same rectangle turns black on black, and the markers that the
  // first window covered do not come back. The cells just outside must still hold theirs.
  draw_window(t.console, {kBlack, kBlack, kBlack}, {11, 24, 19, 57});
  for (int row = 11; row <= 19; ++row) {
    for (int col = 24; col <= 57; ++col) {
      EXPECT_EQ(console.cell(row, col).fg, 0);
      EXPECT_EQ(console.cell(row, col).bg, 0);
    }
  }
  EXPECT_EQ(console.cell(10, 24), (Cell{'.', 2, 5}));
  EXPECT_EQ(console.cell(11, 58), (Cell{'.', 2, 5}));
}

TEST(Window, PromptBoxIsRedOnCyanWithTheCursorOnItsFirstLine) {
  test::TestPlatform t;
  Console& console = t.console;
  prompt_box(t.console);
  // The box covers rows 7 to 11 and columns 5 to 35, which is 31 cells with 29 inside.
  EXPECT_EQ(console.text_at(7, 5, 31), "\xC9" + std::string(29, '\xCD') + "\xB8");
  EXPECT_EQ(console.text_at(8, 5, 31), "\xBA" + std::string(29, ' ') + "\xB3");
  EXPECT_EQ(console.text_at(11, 5, 31), "\xD3" + std::string(29, '\xC4') + "\xD9");
  EXPECT_EQ(console.cell(7, 5), (Cell{0xC9, 4, 3}));
  EXPECT_EQ(console.cell(10, 35), (Cell{0xB3, 4, 3}));
  EXPECT_EQ(console.row(), 8);
  // Column 7 leaves one blank between the frame in column 5 and the text, which is then written in
  // black on the box's cyan.
  EXPECT_EQ(console.col(), 7);
  EXPECT_EQ(console.fg(), 0);
  EXPECT_EQ(console.bg(), 3);
}

TEST(Window, BackdropPaintsRowsTwoToTwentyThreeInFiveColours) {
  test::TestPlatform t;
  Console& console = t.console;
  fill_marker(console);
  draw_backdrop(t.console);

  struct Piece {
    std::string text;
    int fg;
  };
  // The widths are 14 + 10 + 17 + 10 + 10 = 61, so the pattern ends in column 61 and column 62
  // must still show the marker.
  const Piece pieces[] = {{"    TARNLINK  ", 1},
                          {"TARNLINK  ", 9},
                          {" TARNLINK v3.4   ", 4},
                          {"TARNLINK  ", 10},
                          {"TARNLINK  ", 6}};
  std::string pattern;
  for (const Piece& p : pieces) pattern += p.text;
  ASSERT_EQ(pattern.size(), 61u);
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(console.text_at(row, 1, 61), pattern) << row;
    // The column runs on from piece to piece, so a colour change one cell too early or too late is
    // caught.
    int col = 1;
    for (const Piece& p : pieces) {
      for (char glyph : p.text) {
        ASSERT_EQ(console.cell(row, col),
                  (Cell{static_cast<unsigned char>(glyph), static_cast<unsigned char>(p.fg), 0}))
            << row << "," << col;
        ++col;
      }
    }
    EXPECT_EQ(console.cell(row, 62), (Cell{'.', 2, 5})) << row;
  }
  EXPECT_EQ(console.row_text(1), std::string(80, '.'));
  EXPECT_EQ(console.row_text(24), std::string(80, '.'));
  EXPECT_EQ(console.fg(), 7);
  EXPECT_EQ(console.bg(), 0);
  // The backdrop leaves the cursor at the start of row 24, the first row it did not paint, with
  // the colours back at 7 on 0.
  EXPECT_EQ(console.row(), 24);
  EXPECT_EQ(console.col(), 1);
}

}  // namespace
}  // namespace tl
