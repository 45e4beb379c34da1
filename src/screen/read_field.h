#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// Reads a typed text at the cursor until Enter or the 71st character. When the
// key input ends while it waits, the program ends with status 1.
void read_field(Context& ctx, std::string& result, int upper_case);
// Flickers the cell under the cursor; the cursor stays where it was.
void blink_cursor(Context& ctx);

}  // namespace tl
