#include "screen/pick_list.h"

#include <algorithm>
#include <iterator>

#include "screen/wait.h"
#include "screen/window.h"

namespace tl {

namespace {

constexpr int kUp = 72;
constexpr int kDown = 80;

// A key's code is that of its last character, so an extended key gives its scan
// code: Up "\0H" and "H" are both 72.
int key_code_of(const std::string& key) {
  return key.empty() ? 0 : static_cast<unsigned char>(key.back());
}

// Enter, Escape, A, D, E (either case) and Delete or "S".
bool in_exit_set(int code) {
  constexpr int kExitSet[] = {13, 27, 'A', 'a', 'D', 'd', 'E', 'e', 83};
  return std::find(std::begin(kExitSet), std::end(kExitSet), code) != std::end(kExitSet);
}

// Writes the shown texts over what stands on their rows, without clearing them.
void draw_list(Console& console, int back_colour, const std::vector<std::string>& list_items,
               int item_count, int first_shown, Box box) {
  console.set_colour(kBlack, back_colour);
  for (int i = 0;; ++i) {
    console.locate(box.top + 1 + i, box.left + 2);
    if (first_shown + i > item_count) break;
    console.write(list_items[first_shown + i - 1]);
    if (box.top + 2 + i == box.bottom) break;
  }
}

}  // namespace

void pick_from_list(Platform& platform, WindowColours colours,
                    const std::vector<std::string>& list_items, int item_count, PickState& state,
                    Box box) {
  Console& console = platform.console;
  const int top = box.top;
  const int bottom = box.bottom;
  // A position the list cannot hold would index past its texts.
  item_count = std::clamp(item_count, 0, static_cast<int>(list_items.size()));
  state.selected = std::clamp(state.selected, 0, item_count);
  state.first_shown = std::max(state.first_shown, 1);

  draw_window(console, colours, box);
  console.set_colour(colours.frame, colours.back);
  console.locate(top, 9);
  console.write_line("[A]dd [D]el [E]dit [Escape]");
  draw_list(console, colours.back, list_items, item_count, state.first_shown, box);

  int code = kDown;  // entering moves the bar one text down
  for (;; code = key_code_of(wait_key(platform))) {
    if (code == kUp) {
      if (item_count == 0) continue;  // nothing to put a bar on
      if (--state.selected < 1) state.selected = state.first_shown = 1;
    } else if (in_exit_set(code)) {
      state.key_code = code;
      console.set_colour(colours.frame, colours.text);
      return;
    } else if (++state.selected > item_count) {  // Down, and every other key
      --state.selected;
      continue;
    }

    if (state.first_shown > 1 && code == kUp) {
      --state.first_shown;
      state.highlight_row = bottom - 1;
    } else if (top + state.selected >= bottom) {
      ++state.first_shown;
      state.highlight_row = bottom - 1;
    } else {
      state.highlight_row = top + state.selected;
    }
    draw_list(console, colours.back, list_items, item_count, state.first_shown, box);
    console.set_colour(kBlack, colours.text);
    console.locate(state.highlight_row, box.left + 2);
    console.write(list_items[state.selected - 1]);
  }
}

}  // namespace tl
