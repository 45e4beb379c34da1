#include "screen/wait.h"

namespace tl {

void wait_seconds(Platform& platform, double seconds) {
  platform.console.refresh(true);
  platform.clock.pause(seconds);
}

void sound_alarm(Platform& platform) {
  platform.console.refresh(true);
  for (int i = 0; i < 10; ++i) {
    platform.tone.tone(950, 1);
    platform.tone.tone(500, 1);
  }
}

std::string wait_key(Platform& platform) {
  platform.console.refresh(true);
  Keys& keys = platform.keys;
  for (;;) {
    std::string key = keys.read_key();
    if (!key.empty()) return key;
    // With no key ever to come, the screens leave as if Escape had been pressed.
    if (keys.input_ended()) return "\x1b";
  }
}

}  // namespace tl
