/*
 * Binds ncurses at run time rather than at program start. The first request loads the library by
 * name, fills one table for the whole process symbol by symbol and keeps the outcome, and later
 * requests return the same pointer. A caller gets either a table whose every symbol was taken or
 * nullptr, never a partial one.
 */
#include "platform/curses_calls.h"

#include <string>

#include "platform/loaded_library.h"

namespace tl {

namespace {

// The && chain stops at the first symbol that cannot be taken, leaving the fields after it
// nullptr. A field added to CursesCalls needs its own line here, or it stays nullptr in a table
// that counts as complete.
bool take_all(void* library, CursesCalls& c, std::string& failure) {
  return take_symbol(library, "newterm", c.newterm, failure) &&
         take_symbol(library, "set_term", c.set_term, failure) &&
         take_symbol(library, "delscreen", c.delscreen, failure) &&
         take_symbol(library, "endwin", c.endwin, failure) &&
         take_symbol(library, "set_escdelay", c.set_escdelay, failure) &&
         take_symbol(library, "cbreak", c.cbreak, failure) &&
         take_symbol(library, "noecho", c.noecho, failure) &&
         take_symbol(library, "nonl", c.nonl, failure) &&
         take_symbol(library, "intrflush", c.intrflush, failure) &&
         take_symbol(library, "keypad", c.keypad, failure) &&
         take_symbol(library, "def_prog_mode", c.def_prog_mode, failure) &&
         take_symbol(library, "clearok", c.clearok, failure) &&
         take_symbol(library, "has_colors", c.has_colors, failure) &&
         take_symbol(library, "start_color", c.start_color, failure) &&
         take_symbol(library, "init_pair", c.init_pair, failure) &&
         take_symbol(library, "tigetstr", c.tigetstr, failure) &&
         take_symbol(library, "key_defined", c.key_defined, failure) &&
         take_symbol(library, "wget_wch", c.wget_wch, failure) &&
         take_symbol(library, "wtimeout", c.wtimeout, failure) &&
         take_symbol(library, "beep", c.beep, failure) &&
         take_symbol(library, "setcchar", c.setcchar, failure) &&
         take_symbol(library, "mvwadd_wch", c.mvwadd_wch, failure) &&
         take_symbol(library, "mvwaddnstr", c.mvwaddnstr, failure) &&
         take_symbol(library, "wattrset", c.wattrset, failure) &&
         take_symbol(library, "wmove", c.wmove, failure) &&
         take_symbol(library, "wrefresh", c.wrefresh, failure) &&
         take_symbol(library, "stdscr", c.stdscr, failure) &&
         take_symbol(library, "LINES", c.lines, failure) &&
         take_symbol(library, "COLS", c.cols, failure) &&
         take_symbol(library, "COLORS", c.colors, failure) &&
         take_symbol(library, "COLOR_PAIRS", c.color_pairs, failure);
}

const CursesCalls* load_curses() {
  // Static because the returned pointer outlives this call. A failed load may leave it partly
  // filled, but then nullptr is returned instead.
  static CursesCalls calls;
  std::string failure;
  void* library = load_library(kCursesName, failure);
  if (!library) return nullptr;
  // The library stays loaded on success, since the table points into it.
  if (take_all(library, calls, failure)) return &calls;
  unload_library(library);
  return nullptr;
}

}  // namespace

const CursesCalls* curses_calls() {
  // Initialised once, even when threads arrive together. A failed load is kept as well, so nullptr
  // is not retried.
  static const CursesCalls* const calls = load_curses();
  return calls;
}

}  // namespace tl
