#pragma once

#include "platform/colours.h"
#include "platform/console.h"

namespace tl {

// Where a window stands: its frame's rows and columns, 1-based.
struct Box {
  int top;
  int left;
  int bottom;
  int right;
};

// The colours of a window: its frame, and the text written inside it on its
// background.
struct WindowColours {
  int frame;
  int text;
  int back;
};

// A framed window filled with blanks; leaves the text colour on the background in
// force and the cursor at column 1 of the row below the window.
void draw_window(Console& console, WindowColours colours, Box box);
// The small red-framed box of rows 7..11, columns 5..35; cursor at row 8, column 7.
void prompt_box(Console& console);
// The name pattern behind the setup screens, rows 2..23.
void draw_backdrop(Console& console);

}  // namespace tl
