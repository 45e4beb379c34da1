// Not built yet.
#include "screen/read_field.h"
#include "platform/program_end.h"

namespace tl {
void read_field(Context&, std::string&, int) { throw ProgramEnd{1}; }
void blink_cursor(Context&) {}
}  // namespace tl
