#pragma once

#include <string>

#include "core/context.h"
#include "screen/read_field.h"

namespace tl {

// The setup screen; full_draw draws the backdrop first. Ends the program.
[[noreturn]] void edit_setup(Context& ctx, bool full_draw = true);
// The "Enter New data" box, rows 8..12 from column 1 to box_right; returns the
// typed text.
std::string edit_text_option(Context& ctx, const std::string& value, LetterCase letters,
                             int box_right);

}  // namespace tl
