#pragma once

namespace tl {

// Thrown to end the program; caught once in run_program. Every open file and the
// terminal are released by RAII while it unwinds, so a whole run can be held in a
// test and its ending observed.
struct ProgramEnd {
  int status = 0;
};

// The program ends in one of two ways. A mode that has done its work, or failed
// at it, ends through the exit screen (exit_screen, end_in_failure), which shows
// the run's times and summary. What must leave the screen as it stands ends at
// once with end_program: the syntax screen, a lock held by another run, a full
// disk, ".DAT file missing", input that ended inside a field, a signal.
[[noreturn]] inline void end_program(int status) {
  throw ProgramEnd{status};
}

// Exit statuses of the program.
inline constexpr int kStatusDone = 0;      // the mode finished
inline constexpr int kStatusFailed = 1;    // any end in failure
inline constexpr int kStatusSyntax = 2;    // wrong command line
inline constexpr int kStatusNoPacket = 3;  // nothing to convert: no incoming packet
inline constexpr int kStatusDamaged = 65;  // a damaged message file, converted up to the damage
inline constexpr int kStatusBusy = 75;     // another run holds a lock: try again later
inline constexpr int kStatusSignalBase = 128;

}  // namespace tl
