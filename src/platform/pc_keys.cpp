#include "platform/pc_keys.h"

#include <string_view>
#include <utility>

#include "text/texts.h"

namespace tl {

namespace {

std::string scan(int code) {
  return std::string(1, '\0') + static_cast<char>(code);
}

// The arrows and editing keys: terminfo's name for the key alone, for it with
// Shift, its extended name, and the scan codes alone, with Ctrl and with Alt.
struct EditingKey {
  const char* plain;
  const char* shifted;
  const char* extended;
  int code;
  int ctrl;
  int alt;
};

constexpr EditingKey kEditingKeys[] = {
    {"kcuu1", "kri", "kUP", 0x48, 0x8D, 0x98},   {"kcud1", "kind", "kDN", 0x50, 0x91, 0xA0},
    {"kcub1", "kLFT", "kLFT", 0x4B, 0x73, 0x9B}, {"kcuf1", "kRIT", "kRIT", 0x4D, 0x74, 0x9D},
    {"khome", "kHOM", "kHOM", 0x47, 0x77, 0x97}, {"kend", "kEND", "kEND", 0x4F, 0x75, 0x9F},
    {"kpp", "kPRV", "kPRV", 0x49, 0x84, 0x99},   {"knp", "kNXT", "kNXT", 0x51, 0x76, 0xA1},
    {"kich1", "kIC", "kIC", 0x52, 0x92, 0xA2},   {"kdch1", "kDC", "kDC", 0x53, 0x93, 0xA3},
};

// F1 to F12 alone, with Shift, with Ctrl and with Alt. Terminals number the
// combinations on: kf13 is Shift-F1, kf25 Ctrl-F1, kf37 Ctrl-Shift-F1 (Ctrl on a
// PC), kf49 Alt-F1, kf61 Alt-Shift-F1 (Alt on a PC).
int function_key_code(int n) {
  const int key = (n - 1) % 12;  // 0 = F1
  const int set = (n - 1) / 12;
  constexpr int kFirst[] = {0x3B, 0x54, 0x5E, 0x5E, 0x68, 0x68};
  constexpr int kF11[] = {0x85, 0x87, 0x89, 0x89, 0x8B, 0x8B};
  return key < 10 ? kFirst[set] + key : kF11[set] + (key - 10);
}

std::vector<PcKey> make_pc_keys() {
  std::vector<PcKey> keys;
  for (const EditingKey& k : kEditingKeys) {
    keys.push_back({k.plain, scan(k.code)});
    keys.push_back({k.shifted, scan(k.code)});
    // Modifier numbers of the extended names: 3 Alt, 4 Shift-Alt, 5 Ctrl, 6 Shift-Ctrl.
    const std::string extended = k.extended;
    keys.push_back({extended + "3", scan(k.alt)});
    keys.push_back({extended + "4", scan(k.alt)});
    keys.push_back({extended + "5", scan(k.ctrl)});
    keys.push_back({extended + "6", scan(k.ctrl)});
  }
  // The keypad's corners on terminals that tell them apart.
  for (const auto& [name, code] : {std::pair{"ka1", 0x47}, std::pair{"ka3", 0x49},
                                   std::pair{"kc1", 0x4F}, std::pair{"kc3", 0x51}}) {
    keys.push_back({name, scan(code)});
  }
  for (int n = 1; n <= 63; ++n)
    keys.push_back({"kf" + std::to_string(n), scan(function_key_code(n))});
  keys.push_back({"kcbt", scan(0x0F)});
  keys.push_back({"kent", "\r"});
  keys.push_back({"kbs", "\b"});
  return keys;
}

// The letter rows of a PC keyboard and the scan code of each row's first key.
constexpr std::pair<const char*, int> kLetterRows[] = {
    {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};

// Alt with "1" to "9", "0", "-" and "=" has codes of its own, from 0x78 on.
constexpr std::string_view kAltDigitRow = "1234567890-=";
constexpr int kAltDigitFirst = 0x78;

}  // namespace

std::string alt_key_text(char32_t character) {
  if (character == 0 || character >= 0x80) return kKeyWithoutText;
  const char typed = static_cast<char>(character);
  const char capital = upper_az(typed);
  for (const auto& [row, first] : kLetterRows) {
    const size_t at = std::string_view(row).find(capital);
    if (at != std::string_view::npos) return scan(first + static_cast<int>(at));
  }
  const size_t at = kAltDigitRow.find(typed);
  if (at != std::string_view::npos) return scan(kAltDigitFirst + static_cast<int>(at));
  return kKeyWithoutText;
}

const std::vector<PcKey>& pc_keys() {
  static const std::vector<PcKey> keys = make_pc_keys();
  return keys;
}

}  // namespace tl
