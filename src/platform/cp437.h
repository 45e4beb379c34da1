#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tl {

// The Unicode character shown for a code page 437 byte. Every byte is a glyph:
// 0x01-0x1F are the smileys, suits and arrows, 0x7F is the house, and 0x00 is a
// blank, so no byte of a packet can reach a terminal as a control.
char32_t cp437_glyph(unsigned char byte);

// The byte whose glyph is c, or -1 when code page 437 has none: the printable ASCII
// characters are themselves, the glyphs of 0x80 to 0xFF the letters and signs past
// them. The glyphs of the control bytes are not looked for.
int cp437_byte_of(char32_t c);

// The most bytes the UTF-8 form of a glyph takes.
inline constexpr size_t kMostGlyphBytes = 3;

// Puts the UTF-8 form of the glyph of byte at out, which has room for
// kMostGlyphBytes; returns the bytes it takes.
size_t put_cp437_utf8(char* out, unsigned char byte);
// Appends the UTF-8 form of the glyph of byte to out.
void append_cp437_utf8(std::string& out, unsigned char byte);
// Appends the UTF-8 forms of the glyphs of bytes to out.
void append_cp437_utf8(std::string& out, std::string_view bytes);

// Appends c as UTF-8.
void append_utf8(std::string& out, char32_t c);

// UTF-8 text as code page 437: ASCII stays, every other character becomes the byte
// cp437_byte_of gives it, and a character the code page lacks or a byte that is not
// part of a well-formed character becomes unmapped.
std::string cp437_of_utf8(std::string_view utf8, char unmapped);

}  // namespace tl
