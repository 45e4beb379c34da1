/*
 * Checks the timed wait, the alarm and the single-key read against a test clock, tone and
 * keyboard. The clock counts its sleeps, so a wait can be measured in exact ticks.
 */
#include "screen/wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_platform.h"

namespace tl {
namespace {

constexpr double kTick = 1 / kTicksPerSecond;

struct WaitCase {
  double seconds;
  int ticks;  // the first tick beyond the requested time
};

class WaitSeconds : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitSeconds, EndsAtTheFirstTickBeyondTheTime) {
  const WaitCase c = GetParam();
  test::TestPlatform t;
  const double start = t.clock.clock_of_day();
  wait_seconds(t.platform(), c.seconds);
  EXPECT_EQ(t.clock.sleeps, c.ticks);
  EXPECT_GT(t.clock.clock_of_day() - start, c.seconds);
}

// The counts fit about 18.2 ticks a second: 6 seconds are 109.2 ticks, so the 110th is the first
// beyond. A wait of 0 still takes one tick, because the time must be exceeded, not just reached.
INSTANTIATE_TEST_SUITE_P(Times, WaitSeconds,
                         ::testing::Values(WaitCase{0, 1}, WaitCase{0.01, 1}, WaitCase{0.1, 2},
                                           WaitCase{1, 19}, WaitCase{6, 110}));

TEST(WaitSeconds, AWaitAcrossMidnightEndsWhenTheClockWraps) {
  test::TestPlatform t;
  // Midnight is 2.5 ticks away, so the third tick wraps the clock to near 0. The wait ends there,
  // well short of 5 seconds.
  t.clock.set(86400 - 2.5 * kTick);
  wait_seconds(t.platform(), 5);
  EXPECT_EQ(t.clock.sleeps, 3);
  EXPECT_LT(t.clock.clock_of_day(), 1);
}

TEST(WaitSeconds, LeavesTypedKeysForTheNextRead) {
  test::TestPlatform t;
  t.keys.type("ab");
  wait_seconds(t.platform(), 1);
  EXPECT_EQ(t.keys.pending(), 2u);
}

TEST(SoundAlarm, TenTwoToneBeepsOfOneTickEach) {
  test::TestPlatform t;
  sound_alarm(t.platform());
  ASSERT_EQ(t.tone.calls.size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(t.tone.calls[i].hz, i % 2 == 0 ? 950 : 500) << i;
    EXPECT_EQ(t.tone.calls[i].ticks, 1) << i;
  }
}

TEST(WaitKey, ReturnsKeysInOrderThenEscapeOnceInputHasEnded) {
  test::TestPlatform t;
  const std::string up("\0H", 2);
  t.keys.type("x");
  t.keys.press(up);
  t.keys.press("\r");
  EXPECT_EQ(wait_key(t.platform()), "x");
  EXPECT_EQ(wait_key(t.platform()), up);
  EXPECT_EQ(wait_key(t.platform()), "\r");
  // Asked twice, since the end of input must give Escape on each further call.
  EXPECT_EQ(wait_key(t.platform()), "\x1b");
  EXPECT_EQ(wait_key(t.platform()), "\x1b");
}

}  // namespace
}  // namespace tl
