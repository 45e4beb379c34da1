// Not built yet.
#include "setup/host_setup.h"
#include "platform/program_end.h"

namespace tl {
void build_host_setup(Context&, const std::string&) { throw ProgramEnd{1}; }
void read_control_file(Context&) {}
}  // namespace tl
