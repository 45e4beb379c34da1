// Not built yet.
#include "setup/setup_screen.h"
#include "platform/program_end.h"

namespace tl {
void edit_setup(Context&, bool) { throw ProgramEnd{1}; }
std::string edit_text_option(Context&, const std::string&, int, int) { return {}; }
}  // namespace tl
