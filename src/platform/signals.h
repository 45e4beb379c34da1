#pragma once

namespace tl {

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXCPU (a CPU time limit) are recorded
// instead of ending the process, so the program can unwind: files close,
// replacements are dropped, the terminal is restored. SIGXFSZ is ignored: a write
// past a file size limit fails with EFBIG, reported as a full disk. Waiting calls are interrupted
// by them (no automatic restart). SIGTSTP is left to the terminal back end (curses gives the
// terminal back before the stop and draws the screen again when the program goes on).
void install_signal_handlers();

// The first signal recorded since the handlers were installed (0 = none).
int pending_signal();

// Throws ProgramEnd{128 + N} once signal N has been recorded; only the first call
// after it throws, so code running while the program unwinds never meets it again.
void end_if_signalled();

}  // namespace tl
