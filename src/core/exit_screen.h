#pragma once

#include "core/context.h"

namespace tl {

// The closing screen with the two elapsed times; ends the program with
// ctx.end_status. (How else a run may end: see end_program in program_end.h.)
[[noreturn]] void exit_screen(Context& ctx);
// The exit screen for a run that failed: ends with status 1.
[[noreturn]] void end_in_failure(Context& ctx);

}  // namespace tl
