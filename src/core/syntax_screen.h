#pragma once

#include "core/context.h"

namespace tl {

// The "Command Line Syntax" screen, with the recorded error when there is one;
// ends the program with status.
[[noreturn]] void show_syntax(Context& ctx, int status);

}  // namespace tl
