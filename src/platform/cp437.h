#pragma once

#include <string>

namespace tl {

// The Unicode character shown for a code page 437 byte. Every byte is a glyph:
// 0x01-0x1F are the smileys, suits and arrows, 0x7F is the house, and 0x00 is a
// blank, so no byte of a packet can reach a terminal as a control.
char32_t cp437_glyph(unsigned char byte);

// Appends the UTF-8 form of the glyph of byte to out.
void append_cp437_utf8(std::string& out, unsigned char byte);

// Appends c as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace tl
