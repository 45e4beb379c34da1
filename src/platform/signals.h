#pragma once

namespace tl {

// SIGINT, SIGTERM and SIGHUP are recorded instead of ending the process, so the
// program can unwind: files close, replacements are dropped, the terminal is
// restored. Waiting calls are interrupted by them (no automatic restart).
void install_signal_handlers();

// The first signal recorded since the handlers were installed (0 = none).
int pending_signal();

// Throws ProgramEnd{128 + N} once signal N has been recorded; only the first call
// after it throws, so code running while the program unwinds never meets it again.
void end_if_signalled();

}  // namespace tl
