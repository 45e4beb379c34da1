// Not built yet.
#include "run/exit_screen.h"
#include "platform/program_end.h"

namespace tl {
void exit_screen(Context& ctx) { throw ProgramEnd{ctx.end_status}; }
}  // namespace tl
