#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tl {
namespace {

// UTF-8 text becomes the code page's bytes; what the code page lacks, and bytes that
// are not well-formed UTF-8, become the stand-in, one for each such character or byte.
TEST(Cp437, Utf8TextBecomesCodePageBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"HOST I", "HOST I"},
      {"h\xC3\xA9 I", "h\x82 I"},            // é
      {"\xC3\x84\xE2\x96\x91", "\x8E\xB0"},  // Ä and the light shade
      {"\xC2\xA0", "\xFF"},                  // no-break space
      {"\x01\x7F", "\x01\x7F"},              // controls stay for the checks that refuse them
      {"h\xE2\x82\xAC", "h?"},               // the euro sign
      {"\xE2\x98\xBA", "?"},                 // the smiley is a control byte's glyph
      {"\xF0\x9F\x98\x80", "?"},             // past the basic plane
      {"a\xE9"
       "b",
       "a?b"},                       // Latin-1, not UTF-8
      {"\xC3", "?"},                 // cut short
      {"\xC0\xAF", "??"},            // overlong
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
  };
  for (const auto& [utf8, cp437] : cases) EXPECT_EQ(cp437_of_utf8(utf8, '?'), cp437) << utf8;
}

// Every glyph of 0x80 to 0xFF leads back to its byte.
TEST(Cp437, EveryHighGlyphLeadsBackToItsByte) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string utf8;
    append_cp437_utf8(utf8, static_cast<unsigned char>(b));
    EXPECT_EQ(cp437_of_utf8(utf8, '?'), std::string(1, static_cast<char>(b))) << b;
  }
}

// A run of glyphs becomes the UTF-8 of each glyph in turn, whatever the byte.
TEST(Cp437, EveryByteOfARunBecomesItsGlyphInUtf8) {
  std::string bytes;
  std::string expected = "already there";
  for (int b = 0; b <= 0xFF; ++b) {
    bytes += static_cast<char>(b);
    append_utf8(expected, cp437_glyph(static_cast<unsigned char>(b)));
  }
  std::string run = "already there";
  append_cp437_utf8(run, bytes);
  EXPECT_EQ(run, expected);
  EXPECT_EQ(expected.substr(13, 4), "\x20\xE2\x98\xBA") << "0x00 is a blank, 0x01 the smiley";
}

}  // namespace
}  // namespace tl
