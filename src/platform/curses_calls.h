#pragma once

// ncurses, loaded only when the program has a terminal to draw on: a run from
// cron, a script or a pipe never needs it, and binding it cost every start some
// tenths of a millisecond. Its header gives the types; the calls and the screen's
// variables come from the loaded library, through this table.

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
// Every curses call a real function, so that none reaches the library but through
// the table.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace tl {

// The name the library is loaded by.
inline constexpr const char* kCursesName = "libncursesw.so.6";

struct CursesCalls {
  decltype(&::newterm) newterm = nullptr;
  decltype(&::set_term) set_term = nullptr;
  decltype(&::delscreen) delscreen = nullptr;
  decltype(&::endwin) endwin = nullptr;
  decltype(&::set_escdelay) set_escdelay = nullptr;
  decltype(&::cbreak) cbreak = nullptr;
  decltype(&::noecho) noecho = nullptr;
  decltype(&::nonl) nonl = nullptr;
  decltype(&::intrflush) intrflush = nullptr;
  decltype(&::keypad) keypad = nullptr;
  decltype(&::def_prog_mode) def_prog_mode = nullptr;
  decltype(&::clearok) clearok = nullptr;
  decltype(&::has_colors) has_colors = nullptr;
  decltype(&::start_color) start_color = nullptr;
  decltype(&::init_pair) init_pair = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::key_defined) key_defined = nullptr;
  decltype(&::wget_wch) wget_wch = nullptr;
  decltype(&::wtimeout) wtimeout = nullptr;
  decltype(&::beep) beep = nullptr;
  decltype(&::setcchar) setcchar = nullptr;
  decltype(&::mvwadd_wch) mvwadd_wch = nullptr;
  decltype(&::mvwaddnstr) mvwaddnstr = nullptr;
  decltype(&::wattrset) wattrset = nullptr;
  decltype(&::wmove) wmove = nullptr;
  decltype(&::wrefresh) wrefresh = nullptr;
  // The library's own variables, as it keeps them.
  WINDOW** stdscr = nullptr;
  int* lines = nullptr;
  int* cols = nullptr;
  int* colors = nullptr;
  int* color_pairs = nullptr;
};

// The process's ncurses, loaded on the first call; nullptr when it cannot be.
const CursesCalls* curses_calls();

}  // namespace tl
