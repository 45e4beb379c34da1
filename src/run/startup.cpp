// Not built yet.
#include "run/startup.h"
#include "platform/program_end.h"

namespace tl {
int run_program(Platform&, const std::string&) { return 1; }
std::string make_command_tail(const std::string& s) { return s; }
void start_program(Context&, const std::string&) { throw ProgramEnd{1}; }
void show_startup_screen(Context&) {}
void show_syntax(Context&, int status) { throw ProgramEnd{status}; }
void conversion_mode(Context&) { throw ProgramEnd{1}; }
bool settle_roles(Context&, const std::string&) { return false; }
}  // namespace tl
