#include "packet/message_sizes.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(MessageSizes, MaxSizeBelowTenMeansNoSplit) {
  const struct { int64_t set, used; } cases[] = {{0, 999}, {9, 999}, {10, 10}, {50, 50}, {-3, 999}};
  for (const auto& c : cases) EXPECT_EQ(effective_max_size(c.set), c.used) << c.set;
}

TEST(MessageSizes, WrittenCountMakesRoomForTheTextWithinLimits) {
  const struct {
    int64_t read, text_bytes, written;
  } cases[] = {
      {2, 0, 3},      // one block more than was read, always
      {3, 200, 4},    // the text fits the blocks read
      {3, 1000, 9},   // lead-in lines and trailer need more blocks
      {3, 1024, 9},   // exactly eight blocks of text
      {3, 1025, 10},  // one byte over
      {3, 5000, 11},  // at most eight blocks more than were read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written_block_count(c.read, c.text_bytes), c.written)
        << c.read << " read, " << c.text_bytes << " bytes";
  }
}

TEST(MessageSizes, NextPartIsFullUntilTheEstimateOfTheRest) {
  const struct {
    int64_t total, used, max_size, next;
  } cases[] = {
      {21, 10, 10, 10},       // eleven left: a full part
      {21, 20, 10, 6},        // one left, plus 2 * 21 / 10 blocks of headroom
      {20, 11, 10, 10},       // nine left is not below max - 1
      {19, 11, 10, 12},       // eight left: 8 + 1 + 3.8
      {10, 10, 10, 3},        // none left: the smallest part still has a header and a block
      {10, 20, 10, 3},        // past the end: never below three
      {1500, 999, 999, 505},  // 501 + 1 + 3.003
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_part_size(c.total, c.used, c.max_size), c.next)
        << c.total << " total, " << c.used << " used, max " << c.max_size;
  }
}

}  // namespace
}  // namespace tl
