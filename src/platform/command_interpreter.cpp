// Not built yet.
#include "platform/command_interpreter.h"

namespace tl {
CommandLine split_command(const std::string&) { return {}; }
std::unique_ptr<Commands> make_host_commands(const std::string&) { return nullptr; }
}  // namespace tl
