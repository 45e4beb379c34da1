#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/platform.h"

namespace tl {

// The console on a real terminal through ncursesw. The cell screen is drawn at
// most about 30 times a second and whenever the program asks before a wait; keys
// arrive as the PC key texts. finish() gives the terminal back as it was found and
// prints the program's last screen into it, colours kept.
class TerminalDisplay : public Display {
 public:
  virtual Keys& keys() = 0;
  // An audible bell, at most a couple of times a second however many tones ask.
  virtual void ring_bell() = 0;
  // Idempotent; also what the destructor does.
  virtual void finish() = 0;
};

// Starts ncursesw on standard input and output, loading it first; nullptr when the
// terminal or the library cannot be used (the caller then uses the stream back end).
std::unique_ptr<TerminalDisplay> make_terminal_display(const Console& console);

// The program's screen as plain lines with SGR colour codes: each line ends with a
// reset, trailing blank cells on black are dropped, and so are empty rows at the
// bottom. Text that ran on past column 80 into the next row is one line.
std::string screen_as_sgr_lines(const Console& console);

}  // namespace tl
