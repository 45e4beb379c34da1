#pragma once

#include <string>

#include "platform/platform.h"

namespace tl {

// Shows the screen, then returns at the first clock reading more than seconds
// after the start, or when the clock wraps at midnight (Clock::pause). Reads no keys.
void wait_seconds(Platform& platform, double seconds);
// Ten two-tone beeps.
void sound_alarm(Platform& platform);
// Reads keys until one arrives; at the end of input that key is Escape.
std::string wait_key(Platform& platform);

}  // namespace tl
