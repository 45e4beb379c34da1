#include "platform/terminal_display.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/colours.h"
#include "platform/cp437.h"
#include "platform/curses_calls.h"
#include "platform/host_io.h"
#include "platform/pc_keys.h"
#include "platform/signals.h"

namespace tl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
constexpr auto kBellInterval = std::chrono::milliseconds(500);
constexpr auto kSizeNoteTime = std::chrono::seconds(4);
constexpr int kTickMs = static_cast<int>(1000 / kTicksPerSecond + 1);
// How long an Escape waits for the rest of its key: later, it is Escape alone.
constexpr int kEscapeDelayMs = 100;

// PC colour numbers to the ANSI/curses order (blue and red, cyan and brown swap).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The loaded library; a display is only made once it is there.
const CursesCalls& nc() {
  return *curses_calls();
}

WINDOW* screen_window() {
  return *nc().stdscr;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The user's locale when it speaks UTF-8, else C.UTF-8: the glyphs need it.
bool use_utf8_locale() {
  std::setlocale(LC_ALL, "");
  if (locale_is_utf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && locale_is_utf8()) return true;
  }
  return false;
}

// The key texts of the keys this terminal's description names, by curses key code.
std::unordered_map<int, std::string> pc_keys_of_terminal() {
  std::unordered_map<int, std::string> texts;
  for (const PcKey& key : pc_keys()) {
    const char* sequence = nc().tigetstr(key.capability.c_str());
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
    const int code = nc().key_defined(sequence);
    if (code > 0) texts.emplace(code, key.text);
  }
  return texts;
}

// Without colours a coloured background is reverse video, and light grey, the
// colour of the bar over a list and of highlights, the opposite: bold on the
// terminal's own background, so a bar stands out on the panel it moves over.
attr_t monochrome_attributes(const Cell& cell) {
  const int bg = cell.bg & 7;
  if (bg == kLightGrey) return A_BOLD;
  return bg != kBlack ? A_REVERSE : A_NORMAL;
}

// A CSI sequence ends at its first byte from "@" to "~"; parameters and
// intermediates come before it.
bool ends_control_sequence(wint_t c) {
  return c >= 0x40 && c <= 0x7E;
}

struct KeyEvents {
  std::function<void()> resized;
  // No key came within a tick.
  std::function<void()> idle;
};

class CursesKeys : public Keys {
 public:
  explicit CursesKeys(KeyEvents events) : events_(std::move(events)) {}
  // Once the keypad is on: which code curses gives for which key.
  void learn_keys() { texts_ = pc_keys_of_terminal(); }

  std::string read_key() override {
    end_if_signalled();
    wint_t c = 0;
    const int kind = nc().wget_wch(screen_window(), &c);
    end_if_signalled();
    if (kind == ERR) {
      events_.idle();
      return "";
    }
    if (kind == KEY_CODE_YES) {
      if (c == KEY_RESIZE) {
        events_.resized();
        return "";
      }
      return key_text(static_cast<int>(c));
    }
    if (c == 27) return after_escape();
    return character_key(c);
  }
  bool input_ended() const override { return false; }

 private:
  static std::string character_key(wint_t c) {
    if (c == '\r' || c == '\n') return "\r";
    if (c == 127 || c == 8) return "\b";
    if (c < 0x20) return std::string(1, static_cast<char>(c));
    const int byte = cp437_byte_of(static_cast<char32_t>(c));
    if (byte < 0) return kKeyWithoutText;
    return std::string(1, static_cast<char>(byte));
  }

  std::string key_text(int code) const {
    const auto found = texts_.find(code);
    if (found != texts_.end()) return found->second;
    if (code == KEY_ENTER) return "\r";
    if (code == KEY_BACKSPACE) return "\b";
    return kKeyWithoutText;
  }

  // curses has waited its escape delay for the bytes after an Escape and taken the
  // sequences the terminal's description names; what follows now is the rest of one
  // key: a sequence it does not name, or the character of an Alt key.
  std::string after_escape() {
    int kind = 0;
    const wint_t next = pending_character(kind);
    if (kind == ERR) return "\x1b";
    if (kind == KEY_CODE_YES && next == KEY_RESIZE) {
      events_.resized();
      return "\x1b";
    }
    if (kind == KEY_CODE_YES) return kKeyWithoutText;
    if (next == '[') {
      skip_control_sequence();
      return kKeyWithoutText;
    }
    if (next == 'O') {
      pending_character(kind);
      return kind == ERR ? alt_key_text(U'O') : kKeyWithoutText;
    }
    return alt_key_text(static_cast<char32_t>(next));
  }

  static void skip_control_sequence() {
    for (;;) {
      int kind = 0;
      const wint_t c = pending_character(kind);
      if (kind != OK || ends_control_sequence(c)) return;
    }
  }

  // The character already typed, without waiting; kind is ERR when there is none.
  static wint_t pending_character(int& kind) {
    nc().wtimeout(screen_window(), 0);
    wint_t c = 0;
    kind = nc().wget_wch(screen_window(), &c);
    nc().wtimeout(screen_window(), kTickMs);
    return c;
  }

  KeyEvents events_;
  std::unordered_map<int, std::string> texts_;
};

class CursesDisplay : public TerminalDisplay {
 public:
  CursesDisplay(const Console& console, SCREEN* screen)
      : console_(console),
        screen_(screen),
        keys_({.resized = [this] { resized(); }, .idle = [this] { idle(); }}) {
    setup_colours();
    nc().cbreak();
    nc().noecho();
    nc().nonl();
    nc().intrflush(screen_window(), FALSE);
    nc().keypad(screen_window(), TRUE);
    stop_flow_control();
    keys_.learn_keys();
    nc().wtimeout(screen_window(), kTickMs);
    note_size();
  }
  ~CursesDisplay() override { finish(); }

  void text_written(int row, int, std::string_view) override { touched(row); }
  void line_ended() override { maybe_draw(); }
  void cursor_moved() override { maybe_draw(); }
  void screen_cleared() override { all_dirty(); }
  void screen_scrolled() override { all_dirty(); }

  void refresh(bool force) override {
    end_if_signalled();
    if (force) {
      draw();
    } else {
      maybe_draw();
    }
  }

  Keys& keys() override { return keys_; }

  void ring_bell() override {
    if (finished_) return;
    const auto now = Clock::now();
    if (now - last_bell_ < kBellInterval) return;
    last_bell_ = now;
    nc().beep();
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    nc().endwin();
    nc().delscreen(screen_);
    std::fflush(stdout);
    write_all(1, screen_as_sgr_lines(console_));
  }

 private:
  void setup_colours() {
    if (!nc().has_colors() || nc().start_color() == ERR) return;
    bright_colours_ = *nc().colors >= 16 && *nc().color_pairs >= 129;
    const int fgs = bright_colours_ ? 16 : 8;
    for (int fg = 0; fg < fgs; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const int fg_colour = kAnsiOf[fg & 7] + (fg >= 8 ? 8 : 0);
        nc().init_pair(static_cast<short>(1 + fg * 8 + bg), static_cast<short>(fg_colour),
                       static_cast<short>(kAnsiOf[bg]));
      }
    }
    colours_ = true;
  }

  void touched(int row) {
    dirty_[row - 1] = true;
    maybe_draw();
  }

  void all_dirty() {
    for (bool& d : dirty_) d = true;
    maybe_draw();
  }

  // Ctrl-S and Ctrl-Q are keys like any other while the program has the terminal,
  // so no Ctrl-S can stop its output; Ctrl-C stays a signal. endwin() puts the
  // modes back as they were found; curses keeps these as the program's own, so it
  // sets them again after a stop (Ctrl-Z).
  static void stop_flow_control() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) nc().def_prog_mode();
  }

  // A terminal smaller than the screen says once what size shows it all; one big
  // enough takes the note away at once.
  void note_size() {
    if (*nc().lines >= kScreenRows && *nc().cols >= kScreenCols) {
      note_until_ = {};
    } else if (!size_noted_) {
      size_noted_ = true;
      note_until_ = Clock::now() + kSizeNoteTime;
    }
  }

  // ncurses has taken the new size already; the whole screen is drawn again at
  // once, also while the program waits for a key.
  void resized() {
    if (finished_) return;
    nc().clearok(screen_window(), TRUE);
    for (bool& d : dirty_) d = true;
    note_size();
    draw();
  }

  // While nothing is drawn (a key wait), a note whose time is over still goes.
  void idle() {
    if (note_shown_ && Clock::now() >= note_until_) draw();
  }

  void maybe_draw() {
    if (Clock::now() - last_draw_ >= kFrameInterval) draw();
  }

  void draw_cell(int row, int col, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_glyph(cell.glyph)), L'\0'};
    attr_t attrs = A_NORMAL;
    int fg = cell.fg & 15;
    short pair = 0;
    if (colours_) {
      if (!bright_colours_ && fg >= 8) {
        attrs |= A_BOLD;
        fg -= 8;
      }
      pair = static_cast<short>(1 + fg * 8 + (cell.bg & 7));
    } else {
      attrs |= monochrome_attributes(cell);
    }
    if (cell.fg >= 16) attrs |= A_BLINK;
    cchar_t cc;
    nc().setcchar(&cc, text, attrs, pair, nullptr);
    nc().mvwadd_wch(screen_window(), row - 1, col - 1, &cc);
  }

  void draw() {
    if (finished_) return;
    last_draw_ = Clock::now();
    const int rows = std::min(*nc().lines, kScreenRows);
    const int cols = std::min(*nc().cols, kScreenCols);
    const int note_row = rows;  // the last row that shows the program's screen
    const bool noting = size_noted_ && last_draw_ < note_until_;
    // When the note has had its time, its row goes back to the program's text.
    if (note_shown_ && !noting && note_row >= 1) dirty_[note_row - 1] = true;
    for (int r = 1; r <= rows; ++r) {
      if (!dirty_[r - 1]) continue;
      dirty_[r - 1] = false;
      for (int c = 1; c <= cols; ++c) draw_cell(r, c, console_.cell(r, c));
    }
    note_shown_ = noting && note_row >= 1;
    if (note_shown_) {
      const std::string note = " Shown in full at 80x25 or more; this terminal is " +
                               std::to_string(*nc().cols) + "x" + std::to_string(*nc().lines) + " ";
      nc().wattrset(screen_window(), A_REVERSE);
      nc().mvwaddnstr(screen_window(), note_row - 1, 0, note.c_str(), cols);
      nc().wattrset(screen_window(), A_NORMAL);
    }
    const int cursor_row = console_.row() - 1;
    const int cursor_col = console_.col() - 1;
    if (cursor_row < *nc().lines && cursor_col < *nc().cols)
      nc().wmove(screen_window(), cursor_row, cursor_col);
    nc().wrefresh(screen_window());
  }

  const Console& console_;
  SCREEN* screen_;
  CursesKeys keys_;
  bool colours_ = false;
  bool bright_colours_ = false;
  bool finished_ = false;
  bool size_noted_ = false;
  bool note_shown_ = false;
  bool dirty_[kScreenRows] = {};
  Clock::time_point last_draw_{};
  Clock::time_point last_bell_{};
  Clock::time_point note_until_{};
};

void append_sgr(std::string& out, const Cell& cell) {
  const int fg = cell.fg & 15;
  out += "\x1b[0;";
  out += std::to_string((fg >= 8 ? 90 : 30) + kAnsiOf[fg & 7]);
  out += ';';
  out += std::to_string(40 + kAnsiOf[cell.bg & 7]);
  if (cell.fg >= 16) out += ";5";
  out += 'm';
}

bool blank_on_black(const Cell& cell) {
  return (cell.glyph == ' ' || cell.glyph == 0) && (cell.bg & 7) == 0;
}

}  // namespace

std::string screen_as_sgr_lines(const Console& console) {
  std::vector<std::string> lines;
  std::string line;
  const Cell* previous = nullptr;
  for (int r = 1; r <= kScreenRows; ++r) {
    // A row whose text runs on into the next is printed whole, and the next joins it.
    const bool runs_on = r < kScreenRows && console.continues_above(r + 1);
    int end = kScreenCols;
    while (!runs_on && end > 0 && blank_on_black(console.cell(r, end))) --end;
    for (int c = 1; c <= end; ++c) {
      const Cell& cell = console.cell(r, c);
      if (previous == nullptr || !(cell.fg == previous->fg && cell.bg == previous->bg)) {
        append_sgr(line, cell);
      }
      previous = &cell;
      append_cp437_utf8(line, cell.glyph);
    }
    if (runs_on) continue;
    if (!line.empty()) line += "\x1b[0m";
    lines.push_back(std::move(line));
    line.clear();
    previous = nullptr;
  }
  // Empty rows at the top stay, so every line keeps its row; those at the bottom go.
  size_t last = lines.size();
  while (last > 0 && lines[last - 1].empty()) --last;
  std::string out;
  for (size_t i = 0; i < last; ++i) out += lines[i] + "\n";
  return out;
}

std::unique_ptr<TerminalDisplay> make_terminal_display(const Console& console) {
  // Without the library the run goes on as it would without a terminal.
  if (!curses_calls() || !use_utf8_locale()) return nullptr;
  SCREEN* screen = nc().newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  nc().set_term(screen);
  // The bytes of one key arrive together; an Escape alone is taken once they have
  // had their time (a user's ESCDELAY is kept).
  if (std::getenv("ESCDELAY") == nullptr) nc().set_escdelay(kEscapeDelayMs);
  return std::make_unique<CursesDisplay>(console, screen);
}

}  // namespace tl
