#include "platform/pc_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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

}  // namespace
}  // namespace tl
