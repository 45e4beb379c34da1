#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tl {

inline constexpr int kDupeSlots = 500;

// Keys of the last 500 messages of a sending system: a ring, oldest first from the
// slot oldest on, so a new key in a full table takes the oldest's slot and moves no
// other; empty slots follow the filled ones. Each key has its digest beside it
// (dupes/key_table.h puts them there).
struct DupeTable {
  std::array<std::string, kDupeSlots> slots;
  std::array<uint64_t, kDupeSlots> digests{};
  int oldest = 0;
};

// The key of the given age, 0 the oldest.
inline const std::string& key_by_age(const DupeTable& table, int age) {
  return table.slots[static_cast<size_t>((table.oldest + age) % kDupeSlots)];
}

}  // namespace tl
