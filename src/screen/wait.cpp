#include "screen/wait.h"

namespace tl {

void wait_seconds(Context& ctx, double seconds) {
  ctx.console().refresh(true);
  ctx.platform.clock.pause(seconds);
}

void sound_alarm(Context& ctx) {
  ctx.console().refresh(true);
  for (int i = 0; i < 10; ++i) {
    ctx.platform.tone.tone(950, 1);
    ctx.platform.tone.tone(500, 1);
  }
}

std::string wait_key(Context& ctx) {
  ctx.console().refresh(true);
  Keys& keys = ctx.platform.keys;
  for (;;) {
    std::string key = keys.read_key();
    if (!key.empty()) return key;
    // With no key ever to come, the screens leave as if Escape had been pressed.
    if (keys.input_ended()) return "\x1b";
  }
}

}  // namespace tl
