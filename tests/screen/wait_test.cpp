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
  test::TestContext t;
  const double start = t.tp.clock.clock_of_day();
  wait_seconds(t.ctx, c.seconds);
  EXPECT_EQ(t.tp.clock.sleeps, c.ticks);
  EXPECT_GT(t.tp.clock.clock_of_day() - start, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Times, WaitSeconds,
                         ::testing::Values(WaitCase{0, 1}, WaitCase{0.01, 1}, WaitCase{0.1, 2},
                                           WaitCase{1, 19}, WaitCase{6, 110}));

TEST(WaitSeconds, AWaitAcrossMidnightEndsWhenTheClockWraps) {
  test::TestContext t;
  t.tp.clock.set(86400 - 2.5 * kTick);
  wait_seconds(t.ctx, 5);
  EXPECT_EQ(t.tp.clock.sleeps, 3);
  EXPECT_LT(t.tp.clock.clock_of_day(), 1);
}

TEST(WaitSeconds, LeavesTypedKeysForTheNextRead) {
  test::TestContext t;
  t.tp.keys.type("ab");
  wait_seconds(t.ctx, 1);
  EXPECT_EQ(t.tp.keys.pending(), 2u);
}

TEST(SoundAlarm, TenTwoToneBeepsOfOneTickEach) {
  test::TestContext t;
  sound_alarm(t.ctx);
  ASSERT_EQ(t.tp.tone.calls.size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(t.tp.tone.calls[i].hz, i % 2 == 0 ? 950 : 500) << i;
    EXPECT_EQ(t.tp.tone.calls[i].ticks, 1) << i;
  }
}

TEST(WaitKey, ReturnsKeysInOrderThenEscapeOnceInputHasEnded) {
  test::TestContext t;
  const std::string up("\0H", 2);
  t.tp.keys.type("x");
  t.tp.keys.press(up);
  t.tp.keys.press("\r");
  EXPECT_EQ(wait_key(t.ctx), "x");
  EXPECT_EQ(wait_key(t.ctx), up);
  EXPECT_EQ(wait_key(t.ctx), "\r");
  EXPECT_EQ(wait_key(t.ctx), "\x1b");
  EXPECT_EQ(wait_key(t.ctx), "\x1b");
}

}  // namespace
}  // namespace tl
