#pragma once

#include "core/context.h"

namespace tl {

// The "Command Line Syntax" screen, with the recorded error when there is one and,
// after it, the line that says why (an unpacker's reason) when one is given; ends
// the program with status.
[[noreturn]] void show_syntax(Context& ctx, int status, const std::string& why = "");

}  // namespace tl
