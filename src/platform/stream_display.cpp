#include "platform/stream_display.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/host_io.h"
#include "platform/signals.h"

namespace tl {

namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(33);
constexpr size_t kFlushSize = 16 * 1024;

}  // namespace

bool is_null_device(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 3);
}

void SilentDisplay::text_written(int, int, std::string_view) {
  end_if_signalled();
}

void SilentDisplay::refresh(bool) {
  end_if_signalled();
}

bool is_decoration(unsigned char glyph) {
  switch (glyph) {
    case 0x00:
    case 0x20:
    case 0xB3:
    case 0xBA:
    case 0xC4:
    case 0xCD:
    case 0xC9:
    case 0xB8:
    case 0xD3:
    case 0xD9:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
      return true;
    default:
      return false;
  }
}

StreamDisplay::StreamDisplay(const Console& console, int fd) : console_(console), fd_(fd) {}

StreamDisplay::~StreamDisplay() {
  finish();
}

void StreamDisplay::text_written(int row, int col, std::string_view bytes) {
  end_if_signalled();
  if (in_digest_) {
    // The picture's glyphs are kept, but never printed: its digest stands for it.
    Shadow* cell = shadow_row(row) + (col - 1);
    for (const char c : bytes) *cell++ = Shadow{static_cast<unsigned char>(c), false};
    return;
  }
  // Text that ran on from the row above is the same line: it is printed with it.
  if (col == 1 && pending_row_ == row - 1 && console_.continues_above(row)) carry_pending();
  if (pending_row_ != 0 && pending_row_ != row) emit_pending();
  bool has_text = false;
  for (const char c : bytes) has_text = has_text || !is_decoration(static_cast<unsigned char>(c));
  Shadow* cell = shadow_row(row) + (col - 1);
  for (const char c : bytes) *cell++ = Shadow{static_cast<unsigned char>(c), has_text};
  if (has_text) pending_row_ = row;
  row_touched_ = true;
}

void StreamDisplay::line_ended() {
  if (in_digest_) return;
  if (pending_row_ != 0 || !carried_.empty()) {
    emit_pending();
  } else if (!row_touched_) {
    empty_line();
  }
  row_touched_ = false;
}

void StreamDisplay::cursor_moved() {
  if (in_digest_) return;
  if ((pending_row_ != 0 && console_.row() != pending_row_) || !carried_.empty()) emit_pending();
  row_touched_ = false;
}

void StreamDisplay::screen_cleared() {
  emit_pending();
  shadow_.fill(Shadow{});
  row_touched_ = false;
}

void StreamDisplay::screen_scrolled() {
  // Only the bottom row can be pending here: the cursor was on it. When text has
  // filled it and runs on, the line goes on in the new bottom row.
  if (console_.at_wrap() && pending_row_ == kScreenRows) {
    carry_pending();
  } else {
    emit_pending();
  }
  // The top row comes back, cleared, as the bottom one.
  Shadow* leaving = shadow_row(1);
  std::fill(leaving, leaving + kScreenCols, Shadow{});
  shadow_top_ = (shadow_top_ + 1) % kScreenRows;
}

void StreamDisplay::digest_begun(std::string_view line) {
  emit_pending();
  std::string text;
  append_cp437_utf8(text, line);
  print_line(text);
  in_digest_ = true;
}

void StreamDisplay::digest_ended() {
  in_digest_ = false;
  row_touched_ = false;
}

void StreamDisplay::refresh(bool force) {
  end_if_signalled();
  if (out_.empty()) return;
  if (force || out_.size() >= kFlushSize ||
      std::chrono::steady_clock::now() - last_flush_ >= kFlushInterval) {
    flush();
  }
}

void StreamDisplay::finish() {
  emit_pending();
  flush();
}

void StreamDisplay::take_pending_row(std::string& line) {
  Shadow* row = shadow_row(pending_row_);
  pending_row_ = 0;
  append_row_text(row, line);
  // What has been printed is not printed again when the row is written anew.
  for (int c = 0; c < kScreenCols; ++c) row[c].text = false;
}

void StreamDisplay::append_row_text(const Shadow* row, std::string& line) {
  std::array<char, kScreenCols * kMostGlyphBytes> text;
  size_t n = 0;
  for (int c = 0; c < kScreenCols; ++c) {
    if (row[c].text) {
      n += put_cp437_utf8(text.data() + n, row[c].glyph);
    } else {
      text[n++] = ' ';
    }
  }
  line.append(text.data(), n);
}

StreamDisplay::Shadow* StreamDisplay::shadow_row(int row) {
  return &shadow_[static_cast<size_t>(((shadow_top_ + row - 1) % kScreenRows) * kScreenCols)];
}

void StreamDisplay::carry_pending() {
  take_pending_row(carried_);
}

void StreamDisplay::emit_pending() {
  if (pending_row_ == 0 && carried_.empty()) return;
  std::string line = std::move(carried_);
  carried_.clear();
  if (pending_row_ != 0) take_pending_row(line);
  // Blanks and NULs both print as blanks; those at the end are dropped.
  const size_t end = line.find_last_not_of(' ');
  if (end == std::string::npos) return;
  line.resize(end + 1);
  print_line(line);
}

void StreamDisplay::print_line(const std::string& text) {
  out_ += text;
  out_ += '\n';
  printed_any_ = true;
  last_was_empty_ = false;
  if (out_.size() >= kFlushSize) flush();
}

void StreamDisplay::empty_line() {
  if (!printed_any_ || last_was_empty_) return;
  out_ += '\n';
  last_was_empty_ = true;
}

void StreamDisplay::flush() {
  last_flush_ = std::chrono::steady_clock::now();
  // A reader that went away takes no more lines; the run goes on.
  if (!broken_ && write_all(fd_, out_) != kNoError) broken_ = true;
  out_.clear();
}

}  // namespace tl
