// Not built yet.
#include "run/error_trap.h"
#include "platform/program_end.h"

namespace tl {
std::string error_text_for(int) { return "Report this error code!"; }
void trap_error(Context& ctx, int number) { describe_error(ctx, number); }
// Overwrites whatever error was recorded before, so only the latest one is kept.
void describe_error(Context& ctx, int number) { ctx.error.error_code = number; ctx.error.error_text = error_text_for(number); }
// A zero e records nothing and leaves an earlier error standing.
int check(Context& ctx, int e) { if (e) trap_error(ctx, e); return e; }
void fatal_stop(Context&) { throw ProgramEnd{1}; }
}  // namespace tl
