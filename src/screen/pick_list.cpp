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
void draw_list(Context& ctx, int back_colour, const std::vector<std::string>& list_items,
               int item_count, int first_shown, int top, int left, int bottom) {
  Console& console = ctx.console();
  console.set_colour(0, back_colour);
  for (int i = 0;; ++i) {
    console.locate(top + 1 + i, left + 2);
    if (first_shown + i > item_count) break;
    console.write(list_items[first_shown + i - 1]);
    if (top + 2 + i == bottom) break;
  }
}

}  // namespace

void pick_from_list(Context& ctx, int frame_colour, int text_colour, int back_colour,
                    const std::vector<std::string>& list_items, int item_count, PickState& state,
                    int top, int left, int bottom, int right) {
  Console& console = ctx.console();
  // A position the list cannot hold would index past its texts.
  item_count = std::clamp(item_count, 0, static_cast<int>(list_items.size()));
  state.selected = std::clamp(state.selected, 0, item_count);
  state.first_shown = std::max(state.first_shown, 1);

  draw_window(ctx, frame_colour, text_colour, back_colour, top, left, bottom, right);
  console.set_colour(frame_colour, back_colour);
  console.locate(top, 9);
  console.write_line("[A]dd [D]el [E]dit [Escape]");
  draw_list(ctx, back_colour, list_items, item_count, state.first_shown, top, left, bottom);

  int code = kDown;  // entering moves the bar one text down
  for (;; code = key_code_of(wait_key(ctx))) {
    if (code == kUp) {
      if (item_count == 0) continue;  // nothing to put a bar on
      if (--state.selected < 1) state.selected = state.first_shown = 1;
    } else if (in_exit_set(code)) {
      state.key_code = code;
      console.set_colour(frame_colour, text_colour);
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
    draw_list(ctx, back_colour, list_items, item_count, state.first_shown, top, left, bottom);
    console.set_colour(0, text_colour);
    console.locate(state.highlight_row, left + 2);
    console.write(list_items[state.selected - 1]);
  }
}

}  // namespace tl
