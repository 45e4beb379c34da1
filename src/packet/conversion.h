#pragma once

#include "core/context.h"

namespace tl {

// Turns the incoming packet into the reply packet; ends the program.
[[noreturn]] void run_conversion(Context& ctx);

}  // namespace tl
