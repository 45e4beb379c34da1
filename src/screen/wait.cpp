// Not built yet.
#include "screen/wait.h"

namespace tl {
void wait_seconds(Context&, double) {}
void sound_alarm(Context&) {}
std::string wait_key(Context&) { return "\x1b"; }
}  // namespace tl
