#pragma once

#include "core/context.h"

namespace tl {

// A framed window filled with blanks; leaves text_colour on back_colour in force
// and the cursor at column 1 of the row below the window.
void draw_window(Context& ctx, int frame_colour, int text_colour, int back_colour, int top,
                 int left, int bottom, int right);
// The small red-framed box of rows 7..11, columns 5..35; cursor at row 8, column 7.
void prompt_box(Context& ctx);
// The name pattern behind the setup screens, rows 2..23.
void draw_backdrop(Context& ctx);

}  // namespace tl
