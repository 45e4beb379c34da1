// Not built yet.
#include "packet/conversion.h"
#include "platform/program_end.h"

namespace tl {
void run_conversion(Context&) { throw ProgramEnd{1}; }
}  // namespace tl
