/*
 * Converts between code page 437 bytes and Unicode. On the way out, glyph_of picks a byte's
 * character from the two tables or from ASCII, and its UTF-8 form is computed at compile time, so
 * the output functions merely copy. On the way back, cp437_of_utf8 decodes strictly and searches
 * the high table. The two ways are not exact inverses: control bytes go out as pictures, while
 * control characters in UTF-8 come in unchanged.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tl {

namespace {

// Indexed by the byte itself; NUL shows as a blank.
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by the byte less 0x80. The reverse search in cp437_byte_of turns a position back into a
// byte, so the order matters both ways.
constexpr std::array<char32_t, 128> kHigh = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

constexpr char32_t glyph_of(unsigned char byte) {
  if (byte < 0x20) return kLow[byte];
  // Delete in ASCII, but the code page draws a house for it.
  if (byte == 0x7F) return U'\u2302';
  if (byte >= 0x80) return kHigh[byte - 0x80];
  return byte;
}

// The UTF-8 form of a glyph: every glyph of the code page lies in the basic plane.
struct Utf8Form {
  // Bytes past size stay zero and are not part of the glyph.
  std::array<char, kMostGlyphBytes> bytes{};
  size_t size = 0;
};

constexpr Utf8Form utf8_form(char32_t c) {
  Utf8Form f;
  if (c < 0x80) {
    f.bytes = {static_cast<char>(c)};
    f.size = 1;
  } else if (c < 0x800) {
    // The top five bits go into the lead byte and the low six into the second: U+00E9 becomes C3
    // A9.
    f.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    f.size = 2;
  } else {
    // Four, six and six bits: U+2502 becomes E2 94 82.
    f.bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    f.size = 3;
  }
  return f;
}

// Built once, so a row of glyphs becomes text by copying.
constexpr std::array<Utf8Form, 256> kUtf8Forms = [] {
  std::array<Utf8Form, 256> forms{};
  for (size_t b = 0; b < forms.size(); ++b)
    forms[b] = utf8_form(glyph_of(static_cast<unsigned char>(b)));
  return forms;
}();

// The character that starts at text[at] and its length in bytes; length 0 when the
// bytes there are no well-formed UTF-8 (overlong, a surrogate, past U+10FFFF, cut).
std::pair<char32_t, size_t> utf8_character_at(std::string_view text, size_t at) {
  // The position must lie inside text, as the first byte is read without a check.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return {lead, 1};
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form of ASCII. They and a
  // stray continuation byte end in the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return {0, 0};
  }
  // Tested before the loop, which would otherwise read past the end for a character that is cut
  // off.
  if (at + length > text.size()) return {0, 0};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, the least value that needs so many bytes. E0 80 AF decodes to 0x2F, below
  // the 0x800 for three bytes, and is refused as overlong.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

}  // namespace

char32_t cp437_glyph(unsigned char byte) {
  return glyph_of(byte);
}

// Finds printable ASCII directly and searches the high half, so U+00E9 gives 0x82. The pictures of
// the control bytes and of 0x7F are not looked for and give -1.
int cp437_byte_of(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (kHigh[static_cast<size_t>(b - 0x80)] == c) return b;
  }
  return -1;
}

// The ranges only choose the length, and c is not checked for being a valid character. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Copies kMostGlyphBytes whatever the glyph's length, so out needs that much room even for one
// ASCII byte. The result is the length that counts; the caller puts the next glyph there, over the
// padding.
size_t put_cp437_utf8(char* out, unsigned char byte) {
  const Utf8Form& f = kUtf8Forms[byte];
  std::copy_n(f.bytes.data(), kMostGlyphBytes, out);
  return f.size;
}

void append_cp437_utf8(std::string& out, unsigned char byte) {
  const Utf8Form& f = kUtf8Forms[byte];
  out.append(f.bytes.data(), f.size);
}

void append_cp437_utf8(std::string& out, std::string_view bytes) {
  const size_t at = out.size();
  // Room for the longest form of every byte. No glyph advances n by more than kMostGlyphBytes, so
  // the fixed-size copies stay inside, and the last resize drops what was not used.
  out.resize(at + bytes.size() * kMostGlyphBytes);
  size_t n = at;
  for (const char c : bytes) n += put_cp437_utf8(out.data() + n, static_cast<unsigned char>(c));
  out.resize(n);
}

std::string cp437_of_utf8(std::string_view utf8, char unmapped) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const auto [c, length] = utf8_character_at(utf8, at);
    // ASCII skips the lookup, so line ends, other control characters and 0x7F are kept, where
    // cp437_byte_of would give -1.
    const int byte = length == 0 ? -1 : c < 0x80 ? static_cast<int>(c) : cp437_byte_of(c);
    out += byte < 0 ? unmapped : static_cast<char>(byte);
    // A malformed sequence costs one byte and one unmapped mark, then decoding tries again at the
    // next byte. E2 94 at the end of the text therefore gives two marks, while a well-formed
    // character with no byte in the code page gives one.
    at += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace tl
