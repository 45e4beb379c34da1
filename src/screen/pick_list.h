#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "screen/window.h"

namespace tl {

// The picker's position, kept by the caller from one call to the next.
struct PickState {
  int key_code = 0;
  int selected = 0;
  int first_shown = 1;
  int highlight_row = 0;
};

// Shows list_items (item 1 is list_items[0]) in a window and moves a bar (black on
// the text colour) over them until a key of the exit set (Enter, Escape, A, D, E,
// Delete/S) is pressed.
void pick_from_list(Platform& platform, WindowColours colours,
                    const std::vector<std::string>& list_items, int item_count, PickState& state,
                    Box box);

}  // namespace tl
