/*
 * Keeps the text screen in memory and tells the attached display, if there is one, after the cells
 * have changed. Text is written in pieces that end at the row's edge, where the cursor moves on or
 * the screen scrolls. at_wrap_ carries the fact of a wrap to the next piece, which records it for
 * its row in continued_.
 */
#include "platform/console.h"

#include <algorithm>

namespace tl {

namespace {
int clamp_row(int row) {
  return std::clamp(row, 1, kScreenRows);
}
int clamp_col(int col) {
  return std::clamp(col, 1, kScreenCols);
}
}  // namespace

void Console::set_colour(int fg, int bg) {
  fg_ = std::clamp(fg, 0, 31);
  bg_ = std::clamp(bg, 0, 7);
}

void Console::locate(int row, int col) {
  row_ = clamp_row(row);
  col_ = clamp_col(col);
  at_wrap_ = false;
  if (display_) display_->cursor_moved();
}

void Console::write(std::string_view text) {
  while (!text.empty()) {
    // Write up to the end of the row in one piece, so a back end sees whole runs.
    const size_t room = static_cast<size_t>(kScreenCols - col_ + 1);
    // From column 75 there is room for 6, so ten bytes go out as 6 and then 4.
    const std::string_view piece = text.substr(0, std::min(room, text.size()));
    const int start_row = row_;
    const int start_col = col_;
    // Decided by the piece that starts the row: after a wrap the row is marked as running on,
    // after a line end or a move the mark is cleared.
    if (start_col == 1) continued_[static_cast<size_t>(row_ - 1)] = at_wrap_;
    at_wrap_ = false;
    Cell written = colour_cell();
    // A piece stays within its row, whose cells are contiguous even though the rows form a ring.
    Cell* cell = &cells_[static_cast<size_t>(index(row_, col_))];
    for (char byte : piece) {
      written.glyph = static_cast<unsigned char>(byte);
      *cell++ = written;
    }
    col_ += static_cast<int>(piece.size());
    if (display_) display_->text_written(start_row, start_col, piece);
    text.remove_prefix(piece.size());
    // A full row wraps at once, so a line_end after exactly 80 bytes goes down a second row.
    if (col_ > kScreenCols) {
      col_ = 1;
      at_wrap_ = true;
      advance_row();
    }
  }
}

void Console::line_end() {
  col_ = 1;
  at_wrap_ = false;
  advance_row();
  if (display_) display_->line_ended();
}

void Console::advance_row() {
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    scroll_up();
  }
}

void Console::scroll_up() {
  // The top row leaves and comes back, blank, as the bottom one.
  const auto leaving = cells_.begin() + index(1, 1);
  std::fill(leaving, leaving + kScreenCols, colour_cell());
  // With top_ at 0, the blanked row 1 becomes row 25 and the old row 2 becomes row 1.
  top_ = (top_ + 1) % kScreenRows;
  // These marks are indexed by screen row, not through the ring, so they have to be shifted.
  std::copy(continued_.begin() + 1, continued_.end(), continued_.begin());
  continued_.back() = false;
  if (display_) display_->screen_scrolled();
}

void Console::clear_screen() {
  // The cells are alike afterwards, so top_ may stay where it is.
  cells_.fill(colour_cell());
  continued_.fill(false);
  at_wrap_ = false;
  row_ = 1;
  col_ = 1;
  if (display_) display_->screen_cleared();
}

void Console::draw_with_digest(std::string_view digest, const std::function<void()>& draw) {
  if (display_ == nullptr) {
    draw();
    return;
  }
  // The picture ends also when drawing it is cut short (a signal ends the program).
  struct End {
    Display* display;
    ~End() { display->digest_ended(); }
  };
  display_->digest_begun(digest);
  const End end{display_};
  draw();
}

std::string Console::text_at(int row, int col, int n) const {
  std::string out;
  row = clamp_row(row);
  // Cut at the row's edge: column 78 with n of 10 gives three bytes.
  for (int c = clamp_col(col); c < col + n && c <= kScreenCols; ++c) {
    out.push_back(static_cast<char>(cells_[index(row, c)].glyph));
  }
  return out;
}

}  // namespace tl
