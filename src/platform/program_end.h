#pragma once

namespace tl {

// Thrown to end the program; caught once in run_program. Every open file and the
// terminal are released by RAII while it unwinds, so a whole run can be held in a
// test and its ending observed.
struct ProgramEnd {
  int status = 0;
};

// Exit statuses of the program.
inline constexpr int kStatusDone = 0;      // the mode finished
inline constexpr int kStatusFailed = 1;    // any end in failure
inline constexpr int kStatusSyntax = 2;    // wrong command line
inline constexpr int kStatusNoPacket = 3;  // nothing to convert: no incoming packet
inline constexpr int kStatusBusy = 75;     // another run holds a lock: try again later
inline constexpr int kStatusSignalBase = 128;

}  // namespace tl
