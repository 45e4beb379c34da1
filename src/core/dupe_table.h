#pragma once

#include <array>
#include <string>

namespace tl {

inline constexpr int kDupeSlots = 500;

// Keys of the last 500 messages of a sending system, oldest first; empty slots
// follow the filled ones.
struct DupeTable {
  std::array<std::string, kDupeSlots> slots;
};

}  // namespace tl
