/*
 * Ends the program through the exit screen and checks what is left on the console. The times
 * depend on the clock after the roll, so the cases set the clock back by the roll's length to land
 * on a chosen moment. A second test covers the run summary, which goes to the screen and is
 * accompanied by a log file unless the status says the run was refused as busy.
 */
#include "core/exit_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

constexpr double kRoll = 20 / kTicksPerSecond;  // the exit screen's slow roll

struct ExitCase {
  const char* name;
  // The two starts and the clock are seconds since midnight, so a clock below a start means that
  // midnight has passed.
  double run_start;
  double process_start;
  double clock;  // when the exit screen starts
  int end_status;
  const char* process_time;
  const char* run_time;
};

class ExitScreen : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitScreen, TitleAndTheTwoTimesOnACleanScreen) {
  const ExitCase& c = GetParam();
  test::TestContext t;
  Console& console = t.tp.console;
  console.set_colour(15, 4);
  // Filling the rows with x in other colours makes leftover text or colour visible in the checks
  // below.
  for (int row = 1; row <= 24; ++row) {
    console.locate(row, 1);
    console.write(std::string(80, 'x'));
  }
  t.ctx.run.run_start = c.run_start;
  t.ctx.run.process_start = c.process_start;
  t.ctx.end_status = c.end_status;
  t.tp.clock.set(c.clock);

  EXPECT_EQ(test::ending_status([&] { exit_screen(t.ctx); }), c.end_status);

  EXPECT_EQ(t.tp.clock.sleeps, 20);
  const std::string title = "--- TARNLINK v3.4  Release Date 2/96";
  const std::string process = std::string("Process Time ") + c.process_time;
  const std::string run = std::string("Run     Time ") + c.run_time;
  for (int row = 1; row <= kScreenRows; ++row) {
    // The expected row starts blank and is overwritten in place. Offset 54 counts from 0, so the
    // times begin in column 55.
    std::string expected(80, ' ');
    if (row == 3) expected.replace(0, title.size(), title);
    if (row == 21) expected.replace(54, process.size(), process);
    if (row == 22) expected.replace(54, run.size(), run);
    EXPECT_EQ(console.row_text(row), expected) << row;
  }
  EXPECT_EQ(console.cell(3, 1), (Cell{'-', 3, 0}));
  EXPECT_EQ(console.cell(3, 36), (Cell{'6', 3, 0}));
  EXPECT_EQ(console.cell(21, 55), (Cell{'P', 7, 0}));
  EXPECT_EQ(console.cell(22, 55), (Cell{'R', 7, 0}));
  // Neither time ends its line.
  EXPECT_EQ(console.row(), 22);
  // Both time lines are 21 characters long, so the cursor rests in column 76.
  EXPECT_EQ(console.col(), 55 + static_cast<int>(run.size()));
}

// In Conversion the roll brings the clock to 36000 + 3661.5: 3661 seconds since the run started
// give 01:01:01 and 3561 since the processing started give 00:59:21. The extra half second keeps
// rounding of kRoll from tipping a result into the next second. Past midnight the difference is
// negative and one second is shown.
INSTANTIATE_TEST_SUITE_P(
    Runs, ExitScreen,
    ::testing::Values(ExitCase{"Conversion", 36000, 36100, 36000 + 3661 - kRoll + 0.5, 0,
                               "00:59:21", "01:01:01"},
                      ExitCase{"NothingUnpacked", 36000, 36000, 36000 + 247 - kRoll + 0.5, 0,
                               "00:04:07", "00:04:07"},
                      ExitCase{"PastMidnight", 86390, 86395, 3, 0, "00:00:01", "00:00:01"},
                      ExitCase{"AfterAFatalStop", 36000, 36000, 36010, 1, "00:00:11", "00:00:11"}),
    [](const auto& info) { return std::string(info.param.name); });

// A conversion run past its packet test ends the last screen with its summary, from
// row 24 on; a run refused for a lock has none.
TEST(ExitScreenSummary, EndsTheLastScreenUnlessALockRefusedTheRun) {
  for (const int status : {kStatusFailed, kStatusBusy}) {
    SCOPED_TRACE(status);
    test::TestContext t;
    t.ctx.door_id = "HOST";
    t.ctx.run.direction = Direction::output;
    // A fixed start time makes the summary line the same on each run.
    t.ctx.run.started = {2026, 12, 24, 3, 10, 5};
    t.ctx.run.summary = RunSummary::due;
    t.ctx.run.failure = "why";
    t.ctx.end_status = status;
    test::ending_status([&] { exit_screen(t.ctx); });
    const std::string line =
        "TARNLINK summary: HOST O 2026-12-24 03:10:05 read 0 written 0 dupes 0 unmapped 0 headers "
        "0 rep none "
        "(failed: why)";
    EXPECT_EQ(test::summary_on_screen(t.tp), status == kStatusBusy ? "" : line);
    if (status != kStatusBusy) {
      // The line is longer than 80 characters, so row 24 holds only its beginning.
      EXPECT_EQ(t.tp.row_text(24), line.substr(0, 80));
    }
    // The log follows the same rule as the screen: a busy run leaves no file behind.
    EXPECT_EQ(t.tp.exists("TARNLINK.LOG"), status != kStatusBusy);
  }
}

}  // namespace
}  // namespace tl
