// Not built yet.
#include "screen/window.h"

namespace tl {
void draw_window(Context&, int, int, int, int, int, int, int) {}
void prompt_box(Context&) {}
void draw_backdrop(Context&) {}
}  // namespace tl
