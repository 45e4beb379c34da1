#pragma once

#include <string>

#include "run/context.h"

namespace tl {

// The setup screen; full_draw draws the backdrop first. Ends the program.
[[noreturn]] void edit_setup(Context& ctx, bool full_draw = true);
// The "Enter New data" box; returns the typed text.
std::string edit_text_option(Context& ctx, const std::string& value, int upper_case, int box_right);

}  // namespace tl
