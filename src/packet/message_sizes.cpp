#include "packet/message_sizes.h"

#include <algorithm>
#include <cmath>

#include "core/message.h"

namespace tl {

namespace {

constexpr int64_t kSmallestMaxSize = 10;
constexpr int64_t kUnsetMaxSize = 999;
// So a setup text of any length cannot grow every message by as much.
constexpr int64_t kMostAddedBlocks = 8;

}  // namespace

int64_t effective_max_size(int64_t max_size) {
  return max_size < kSmallestMaxSize ? kUnsetMaxSize : max_size;
}

int64_t written_block_count(int64_t read_count, int64_t text_bytes) {
  const int64_t size = static_cast<int64_t>(kBlockSize);
  return std::max(read_count + 1,
                  std::min(1 + (text_bytes + size - 1) / size, read_count + kMostAddedBlocks));
}

// The estimate is made in single precision, as the part sizes of earlier runs were.
int64_t next_part_size(int64_t total, int64_t used, int64_t max_size) {
  const int64_t remaining = total - used;
  int64_t size = max_size;
  if (remaining < max_size - 1) {
    const float extra = 2.0f * static_cast<float>(total) / static_cast<float>(max_size);
    const float estimate = static_cast<float>(remaining) + 1.0f + extra;
    size = static_cast<int64_t>(std::floor(estimate));
  }
  return size < 2 ? 3 : size;
}

}  // namespace tl
