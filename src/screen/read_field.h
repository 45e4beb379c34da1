#pragma once

#include <string>

#include "platform/platform.h"

namespace tl {

// How read_field takes the letters typed: as they come, or a..z made capitals.
enum class LetterCase { as_typed, capitals };

// Reads a typed text at the cursor until Enter or the 71st character. When the
// key input ends while it waits, the program ends with status 1.
void read_field(Platform& platform, std::string& result, LetterCase letters);
// Flickers the cell under the cursor; the cursor stays where it was.
void blink_cursor(Console& console);

}  // namespace tl
