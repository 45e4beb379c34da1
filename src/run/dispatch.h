#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// Conversion mode: splits the tail, loads the setup, settles the roles, runs.
[[noreturn]] void conversion_mode(Context& ctx);
// Fills ctx.run's roles from the loaded setup and a direction "I" or "O";
// false for any other direction.
bool settle_roles(Context& ctx, const std::string& direction);

}  // namespace tl
