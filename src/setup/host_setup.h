#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// Builds a new setup from the host packet's CONTROL.DAT, then opens the setup
// screen. Ends the program.
[[noreturn]] void build_host_setup(Context& ctx, const std::string& door_id);
// Fills ctx.setup from CONTROL.DAT in the current directory; shows the syntax
// screen when it cannot be opened, with the line why_missing (the unpacker's
// failure) when one is given.
void read_control_file(Context& ctx, const std::string& why_missing = "");

}  // namespace tl
