#include "platform/pc_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace tl {
namespace {

std::string scan(int code) {
  return std::string(1, '\0') + static_cast<char>(code);
}

// The terminal keys a PC keyboard knows arrive as NUL and the BIOS scan code.
TEST(PcKeys, TerminalKeysGetTheirBiosScanCodes) {
  std::map<std::string, std::string> text_of;
  for (const PcKey& key : pc_keys()) {
    EXPECT_TRUE(text_of.emplace(key.capability, key.text).second) << "twice: " << key.capability;
  }
  const std::map<std::string, std::string> expected = {
      {"kcuu1", scan('H')},  {"kdch1", scan('S')},  {"kf1", scan(0x3B)},   {"kf10", scan(0x44)},
      {"kf11", scan(0x85)},  {"kf12", scan(0x86)},  {"kcbt", scan(0x0F)},  {"kf13", scan(0x54)},
      {"kf22", scan(0x5D)},  {"kf24", scan(0x88)},  {"kf25", scan(0x5E)},  {"kf35", scan(0x89)},
      {"kf37", scan(0x5E)},  {"kf49", scan(0x68)},  {"kf60", scan(0x8C)},  {"kf61", scan(0x68)},
      {"kLFT5", scan(0x73)}, {"kRIT5", scan(0x74)}, {"kUP5", scan(0x8D)},  {"kDN5", scan(0x91)},
      {"kHOM5", scan(0x77)}, {"kEND5", scan(0x75)}, {"kPRV5", scan(0x84)}, {"kNXT5", scan(0x76)},
      {"kDC5", scan(0x93)},  {"kUP3", scan(0x98)},  {"kNXT3", scan(0xA1)}, {"khome", scan('G')},
      {"kend", scan('O')},   {"kpp", scan('I')},    {"knp", scan('Q')},    {"kLFT", scan('K')},
      {"kri", scan('H')},    {"kent", "\r"},        {"kbs", "\b"},
  };
  for (const auto& [capability, text] : expected) {
    ASSERT_EQ(text_of.count(capability), 1u) << capability;
    EXPECT_EQ(text_of[capability], text) << capability;
  }
  EXPECT_EQ(text_of.count("kf64"), 0u);  // beyond what terminals number
  EXPECT_EQ(kKeyWithoutText, scan(0xFF));
}

// Alt and a letter or digit is the PC's Alt key; every other Alt key has no text.
// None of them reads as a key a screen acts on (the list's exit keys, a field's
// Left, Right and Delete), since a key's code is its last character.
TEST(PcKeys, AltKeysAreExtendedKeysNoScreenActsOn) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'a', scan(0x1E)},       {U'A', scan(0x1E)},           {U'w', scan(0x11)},
      {U'q', scan(0x10)},       {U'p', scan(0x19)},           {U'l', scan(0x26)},
      {U'z', scan(0x2C)},       {U'm', scan(0x32)},           {U'1', scan(0x78)},
      {U'0', scan(0x81)},       {U'-', scan(0x82)},           {U'=', scan(0x83)},
      {U']', kKeyWithoutText},  {U'\r', kKeyWithoutText},     {U'\x1b', kKeyWithoutText},
      {U'\0', kKeyWithoutText}, {U'\u00E9', kKeyWithoutText}, {U' ', kKeyWithoutText},
  };
  for (const auto& [character, text] : cases)
    EXPECT_EQ(alt_key_text(character), text) << static_cast<int>(character);
  const std::string acted_on = std::string(
      "\r\x1b"
      "AaDdEeKMS");
  for (char32_t c = 0; c < 0x80; ++c) {
    const std::string text = alt_key_text(c);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(acted_on.find(text[1]), std::string::npos) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace tl
