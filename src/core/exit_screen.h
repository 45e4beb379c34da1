#pragma once

#include "core/context.h"

namespace tl {

// The closing screen with the two elapsed times; ends the program with
// ctx.end_status.
[[noreturn]] void exit_screen(Context& ctx);

}  // namespace tl
