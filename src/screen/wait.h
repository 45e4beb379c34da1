#pragma once

#include <string>

#include "run/context.h"

namespace tl {

// Shows the screen, then returns at the first clock reading more than seconds
// after the start, or when the clock wraps at midnight (Clock::pause). Reads no keys.
void wait_seconds(Context& ctx, double seconds);
// Ten two-tone beeps.
void sound_alarm(Context& ctx);
// Reads keys until one arrives; at the end of input that key is Escape.
std::string wait_key(Context& ctx);

}  // namespace tl
