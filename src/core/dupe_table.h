#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tl {

inline constexpr int kDupeSlots = 500;

// Keys of the last 500 messages of a sending system: a ring, oldest first from the
// slot oldest on, so a new key in a full table takes the oldest's slot and moves no
// other; empty slots follow the filled ones.
struct DupeTable {
  std::array<std::string, kDupeSlots> slots;
  int oldest = 0;
};

// The key of the given age, 0 the oldest.
inline std::string& key_by_age(DupeTable& table, int age) {
  return table.slots[static_cast<size_t>((table.oldest + age) % kDupeSlots)];
}
inline const std::string& key_by_age(const DupeTable& table, int age) {
  return table.slots[static_cast<size_t>((table.oldest + age) % kDupeSlots)];
}

// The keys of one sender share their first bytes (the From) and differ most in their
// last (the first body block's sum), so a key's last byte is compared first.
inline bool same_key(std::string_view slot, std::string_view key) {
  return slot.size() == key.size() && (key.empty() || slot.back() == key.back()) && slot == key;
}

}  // namespace tl
