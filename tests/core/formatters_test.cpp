/*
 * Checks the texts built from clock readings and the tear line. Elapsed times are tried first on
 * plain numbers, then through the context, where one clock reading is measured against two starts.
 */
#include "core/formatters.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_context.h"
#include "support/test_platform.h"

namespace tl {
namespace {

struct ElapsedCase {
  double start;
  double now;
  const char* text;
};

class ElapsedText : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedText, HoursMinutesSeconds) {
  const ElapsedCase c = GetParam();
  EXPECT_EQ(elapsed_text(c.start, c.now), c.text) << c.start << " .. " << c.now;
}

// Fractions are cut, not rounded: 0.99 seconds is still 00:00:00. Hours are not limited to two
// digits, so 360000 / 3600 gives 100:00:00. A negative difference comes out as one second, however
// large it is.
INSTANTIATE_TEST_SUITE_P(
    Times, ElapsedText,
    ::testing::Values(ElapsedCase{100, 100, "00:00:00"}, ElapsedCase{100, 100.99, "00:00:00"},
                      ElapsedCase{0, 59, "00:00:59"}, ElapsedCase{0, 59.99, "00:00:59"},
                      ElapsedCase{0, 60, "00:01:00"}, ElapsedCase{36000, 36247, "00:04:07"},
                      ElapsedCase{0, 3599, "00:59:59"}, ElapsedCase{0, 3600, "01:00:00"},
                      ElapsedCase{0, 3661, "01:01:01"}, ElapsedCase{0, 86399, "23:59:59"},
                      ElapsedCase{0, 360000, "100:00:00"},
                      // Past midnight the clock has restarted below the start.
                      ElapsedCase{86390, 5, "00:00:01"}, ElapsedCase{100, 99.5, "00:00:01"}));

TEST(FormatElapsed, RunTimeFromTheStartAndProcessTimeFromTheUnpacking) {
  test::TestContext t;
  t.ctx.run.run_start = 36000;
  t.ctx.run.process_start = 36100.5;
  // The clock stands at 36247.2. Less 36000 that is 247 whole seconds, 00:04:07; less 36100.5 it
  // is 146.7, cut to 146, or 00:02:26.
  t.tp.clock.set(36000 + 247.2);
  format_elapsed(t.ctx);
  EXPECT_EQ(t.ctx.run.total_time_text, "00:04:07");
  EXPECT_EQ(t.ctx.run.process_time_text, "00:02:26");
}

TEST(MakeTearLine, TagVersionAndLineEndInEighteenBytes) {
  // Old content shows that the function replaces the string and does not append to it.
  std::string line = "left over";
  make_tear_line(line);
  EXPECT_EQ(line, "--- TARNLINK v3.4\xE3");
  // The visible text is 17 characters and the line end is the single byte E3, with no carriage
  // return or line feed.
  EXPECT_EQ(line.size(), 18u);
  std::string again;
  make_tear_line(again);
  EXPECT_EQ(again, line);
}

}  // namespace
}  // namespace tl
