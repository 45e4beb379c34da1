// Not built yet.
#include "screen/viewer.h"

namespace tl {
void show_message(Context&) {}
void show_message_line(Context&) {}
}  // namespace tl
