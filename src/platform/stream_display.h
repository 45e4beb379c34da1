#pragma once

#include <array>
#include <chrono>
#include <string>

#include "platform/console.h"

namespace tl {

// The console for a pipe, a cron job or an event script: no escape codes, just
// the lines of text the program writes, in order, as UTF-8. A row comes out when
// its line end is written or the cursor leaves it; writes that are only
// decoration (frames, shades, blocks, blanks) print nothing; a run of empty lines
// prints as one. Text that runs on past column 80 prints as one line, unbroken.
class StreamDisplay : public Display {
 public:
  // Lines go to the descriptor fd; console is read for the cursor's row.
  StreamDisplay(const Console& console, int fd);
  ~StreamDisplay() override;

  void text_written(int row, int col, std::string_view bytes) override;
  void line_ended() override;
  void cursor_moved() override;
  void screen_cleared() override;
  void screen_scrolled() override;
  // A picture with a digest (the message window) prints as its digest alone.
  void digest_begun(std::string_view line) override;
  void digest_ended() override;
  void refresh(bool force) override;
  // Prints the row still pending and flushes.
  void finish();

 private:
  struct Shadow {
    unsigned char glyph = ' ';
    bool text = false;  // written by a write that held more than decoration
  };
  // The first of a screen row's 80 shadows: the rows are a ring that starts at
  // shadow_top_, so a scroll moves none.
  Shadow* shadow_row(int row);
  // Appends the pending row's 80 columns to line and marks them printed.
  void take_pending_row(std::string& line);
  // A row's 80 columns as they print: a glyph written as text, else a blank.
  static void append_row_text(const Shadow* row, std::string& line);
  // The pending row's line runs on into the next row: kept to print with it.
  void carry_pending();
  void emit_pending();
  // Prints one line of UTF-8 text.
  void print_line(const std::string& text);
  void empty_line();
  void flush();

  const Console& console_;
  int fd_;
  std::array<Shadow, kScreenRows * kScreenCols> shadow_{};
  int shadow_top_ = 0;
  int pending_row_ = 0;       // 0 = none
  bool row_touched_ = false;  // anything written since the last line end or move
  bool printed_any_ = false;
  bool last_was_empty_ = false;
  bool in_digest_ = false;  // between digest_begun and digest_ended
  bool broken_ = false;     // the reader went away: drop further output
  std::string carried_;     // the rows of a line that runs on, not printed yet
  std::string out_;
  std::chrono::steady_clock::time_point last_flush_{};
};

// The console's display where standard output is /dev/null: nothing reads the lines
// there, so none is made; it only looks for signals where the stream display does.
class SilentDisplay : public Display {
 public:
  void text_written(int row, int col, std::string_view bytes) override;
  void refresh(bool force) override;
};

// True when fd is open on /dev/null.
bool is_null_device(int fd);

// True for the glyphs that only draw: blanks, the window frame, shades and blocks.
bool is_decoration(unsigned char glyph);

}  // namespace tl
