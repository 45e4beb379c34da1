#pragma once

#include <string>
#include <vector>

namespace tl {

// A key a terminal describes by its terminfo capability name ("kf11", "kcbt",
// "kLFT5"), and the text a PC keyboard gives for it: character 0 and the BIOS
// scan code.
struct PcKey {
  std::string capability;
  std::string text;
};

// Every terminal key that a PC keyboard has a scan code for: the arrows and the
// editing keys, also with Ctrl or Alt (with Shift they are the plain keys), F1 to
// F12 alone and with Shift, Ctrl or Alt, Shift-Tab, and keypad Enter and Backspace.
const std::vector<PcKey>& pc_keys();

// The text of a key that has none on a PC keyboard: character 0 and 0xFF.
inline const std::string kKeyWithoutText("\0\xFF", 2);

// The text a PC keyboard gives for Alt and a character: character 0 and the scan
// code of the letter (either case), the digit, "-" or "="; kKeyWithoutText for any
// other, so that no Alt key reads as a key the screens act on.
std::string alt_key_text(char32_t character);

}  // namespace tl
