#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace tl {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// One cell of the 80x25 text screen: a code page 437 byte and its colour.
// fg is 0..15, plus 16 for blinking (so 0..31); bg is 0..7.
struct Cell {
  unsigned char glyph = ' ';
  unsigned char fg = 7;
  unsigned char bg = 0;
  bool operator==(const Cell&) const = default;
};

// What a back end is told about the screen. The cell screen is the truth; a
// display only shows it. Rows and columns are 1-based.
class Display {
 public:
  virtual ~Display() = default;
  // Text was written from (row, col) on; bytes are glyphs, never controls.
  virtual void text_written(int /*row*/, int /*col*/, std::string_view /*bytes*/) {}
  // The program ended a line on purpose (the cursor went to the next row).
  virtual void line_ended() {}
  // The cursor was moved by locate().
  virtual void cursor_moved() {}
  virtual void screen_cleared() {}
  virtual void screen_scrolled() {}
  // Show the screen now (force) or when the rate limit allows (!force).
  virtual void refresh(bool /*force*/) {}
  // What is drawn from here to digest_ended() is a picture that line (glyph
  // bytes) sums up; a display that prints lines prints line instead of it.
  virtual void digest_begun(std::string_view /*line*/) {}
  virtual void digest_ended() {}
};

class Console {
 public:
  Console() = default;
  explicit Console(Display* display) : display_(display) {}
  void set_display(Display* display) { display_ = display; }

  void set_colour(int fg, int bg);
  void locate(int row, int col);
  // Writes bytes as glyphs at the cursor with teletype rules: past column 80 the
  // cursor wraps to the next row, and the bottom row scrolls the screen up.
  void write(std::string_view text);
  // Moves the cursor to column 1 of the next row, scrolling on row 25.
  void line_end();
  void write_line(std::string_view text) {
    write(text);
    line_end();
  }
  void clear_screen();
  // Runs draw, which paints a picture that digest sums up in one line of glyph
  // bytes (a message window). The cells are painted as always; a back end that
  // prints lines prints the digest in place of the picture's lines.
  void draw_with_digest(std::string_view digest, const std::function<void()>& draw);
  void select_80_columns() {}
  // Asks the back end to show the screen (before a wait, a key wait, the end).
  void refresh(bool force) {
    if (display_) display_->refresh(force);
  }

  int row() const { return row_; }
  int col() const { return col_; }
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
  // The glyph bytes of a row (80 bytes), or of columns [col, col + n) of it.
  std::string row_text(int row) const { return text_at(row, 1, kScreenCols); }
  std::string text_at(int row, int col, int n) const;
  // True when the row begins with text that ran on from the end of the row above,
  // so the two are one line (a report longer than 80 columns).
  bool continues_above(int row) const { return continued_[static_cast<size_t>(row - 1)]; }
  // True while the cursor stands where text that filled its row to column 80 sent
  // it: no line end and no move since.
  bool at_wrap() const { return at_wrap_; }

 private:
  // The rows are a ring that starts at top_, so a scroll moves no cells.
  int index(int row, int col) const {
    return ((top_ + row - 1) % kScreenRows) * kScreenCols + (col - 1);
  }
  // A blank in the current colour.
  Cell colour_cell() const {
    return {' ', static_cast<unsigned char>(fg_), static_cast<unsigned char>(bg_)};
  }
  void advance_row();
  void scroll_up();

  std::array<Cell, kScreenRows * kScreenCols> cells_{};
  std::array<bool, kScreenRows> continued_{};
  int top_ = 0;  // where row 1 is in cells_
  bool at_wrap_ = false;
  int row_ = 1;
  int col_ = 1;
  int fg_ = 7;
  int bg_ = 0;
  Display* display_ = nullptr;
};

}  // namespace tl
