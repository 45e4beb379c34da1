/*
 * Provokes failures on a fake platform and checks what is recorded in the context, what appears on
 * the console and how long the clock waits. The numbers are either handed straight to the trap,
 * passed through check, which also returns them to its caller, or left in the context for
 * fatal_stop to report. The screen, clock, tones and files hang off one test context, so a case
 * can compare the cursor row with the tick count to see whether a report was shown. Endings of the
 * program are caught by a helper that turns them into a status, so the context can still be
 * examined afterwards.
 */
#include "core/error_trap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

TEST(ErrorText, TableTextsAndTheTextForAnyOtherNumber) {
  // The last four entries are outside the table: 0 and -1, 5 just below the first number and 77
  // just above the last. They share one fallback text.
  const std::pair<int, const char*> cases[] = {
      {6, "Overflow"},
      {7, "Out of memory! Get more man"},
      {25, "Device Falt"},
      {52, "Report this bug! [File not Open]"},
      {53, "File Not Found"},
      {61, "Disk Full"},
      {62, "Read Past (EOF)"},
      {64, "BAD! Filename"},
      {70, "Permission Denied"},
      {76, "Path/File Error"},
      {0, "Report this error code!"},
      {5, "Report this error code!"},
      {77, "Report this error code!"},
      {-1, "Report this error code!"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(error_text_for(number), text) << number;
}

// Puts the cursor at row 3, column 1, in colour 14 on 1 before a test acts. The row numbers in the
// tests count from there: a one-line report stands on row 3 and leaves the cursor on row 4.
struct Trap {
  test::TestContext t;
  Console& console() { return t.tp.console; }
  Trap() {
    console().set_colour(14, 1);
    console().locate(3, 1);
  }
};

TEST(TrapError, ShowsNumberAndTextAtTheCursorForASecond) {
  Trap trap;
  // The wait is counted in ticks of about 18.2 a second: 18 ticks are still short of one second,
  // so the 19th is the first to pass it.
  trap_error(trap.t.ctx, 62);
  EXPECT_EQ(trap.t.ctx.error.error_code, 62);
  EXPECT_EQ(trap.t.ctx.error.error_text, "Read Past (EOF)");
  const std::string shown = " 62 Read Past (EOF)";
  EXPECT_EQ(trap.console().text_at(3, 1, 20), shown + " ");
  // Column 1 holds the leading space, so the first digit is in column 2. It has the colours set
  // before the call, so the report brings none of its own.
  EXPECT_EQ(trap.console().cell(3, 2), (Cell{'6', 14, 1}));
  EXPECT_EQ(trap.console().row(), 4);
  EXPECT_EQ(trap.console().col(), 1);
  EXPECT_EQ(trap.t.tp.clock.sleeps, 19);  // the first tick beyond one second
}

TEST(TrapError, AMissingFileIsRecordedButNotShown) {
  Trap trap;
  // Starting from 0 shows that the 53 checked below was stored by this call.
  trap.t.ctx.error.error_code = 0;
  trap_error(trap.t.ctx, 53);
  EXPECT_EQ(trap.t.ctx.error.error_code, 53);
  EXPECT_EQ(trap.t.ctx.error.error_text, "File Not Found");
  // A blank row, an unmoved cursor and no sleeps together show that the report was skipped as a
  // whole, its wait included.
  EXPECT_EQ(trap.console().row_text(3), std::string(80, ' '));
  EXPECT_EQ(trap.console().row(), 3);
  EXPECT_EQ(trap.t.tp.clock.sleeps, 0);
}

TEST(TrapError, ANumberOutsideTheTableKeepsItsNumber) {
  Trap trap;
  trap_error(trap.t.ctx, 5);
  EXPECT_EQ(trap.t.ctx.error.error_code, 5);
  EXPECT_EQ(trap.console().text_at(3, 1, 27), " 5 Report this error code! ");
}

TEST(TrapError, TwoFailuresInARowLeaveTheSecond) {
  Trap trap;
  trap_error(trap.t.ctx, 62);
  trap_error(trap.t.ctx, 70);
  EXPECT_EQ(trap.t.ctx.error.error_code, 70);
  EXPECT_EQ(trap.t.ctx.error.error_text, "Permission Denied");
  // The first report ended its line, so the second stands on row 4 and both remain readable, while
  // the context holds the later one alone.
  EXPECT_EQ(trap.console().text_at(4, 1, 21), " 70 Permission Denied");
}

// What was written stays; the file closes as the end of the program passes its owner.
TEST(TrapError, AFullDiskEndsTheProgramInFailure) {
  Trap trap;
  Context& ctx = trap.t.ctx;
  // A failed ASSERT inside the lambda leaves only the lambda, so it too would show up here as -1
  // instead of stopping the test at that point.
  EXPECT_EQ(test::ending_status([&] {
              std::unique_ptr<OutputFile> out;
              ASSERT_EQ(trap.t.tp.files.create_output("OUT.MSG", out), kNoError);
              ASSERT_EQ(out->write("written before"), kNoError);
              trap_error(ctx, 61);
            }),
            1)
      << "-1: the trap returned";
  EXPECT_EQ(ctx.error.error_code, 61);
  EXPECT_EQ(trap.console().text_at(3, 1, 14), " 61 Disk Full ");
  // The closing notice follows on the row below the report, which is itself kept.
  EXPECT_EQ(trap.console().text_at(4, 1, 38), "Closing open files and droping to DOS ");
  ASSERT_EQ(trap.t.tp.tone.calls.size(), 1u);
  EXPECT_EQ(trap.t.tp.tone.calls[0].hz, 600);
  EXPECT_EQ(trap.t.tp.tone.calls[0].ticks, 90);
  // No exit screen: the report stays on the screen, and only the trap's own
  // second was waited.
  EXPECT_EQ(trap.t.tp.clock.sleeps, 19);
  EXPECT_EQ(trap.t.tp.read_file("OUT.MSG"), "written before");
}

TEST(Check, TrapsAFailureAndPassesItOn) {
  Trap trap;
  // Success goes first, while the screen is untouched: code 0 and a cursor still on row 3 show
  // that the trap did nothing. The failure after it then lands on that same row.
  EXPECT_EQ(check(trap.t.ctx, kNoError), kNoError);
  EXPECT_EQ(trap.t.ctx.error.error_code, 0);
  EXPECT_EQ(trap.console().row(), 3);
  EXPECT_EQ(check(trap.t.ctx, kErrPathNotFound), kErrPathNotFound);
  EXPECT_EQ(trap.t.ctx.error.error_code, kErrPathNotFound);
  EXPECT_EQ(trap.console().text_at(3, 1, 20), " 76 Path/File Error ");
}

// A failure about a file is followed by the absolute path tried, before the
// report's wait; a missing file stays silent, and a failure about no file names none.
TEST(Check, AFailureAboutAFileNamesTheFileTried) {
  Trap trap;
  Context& ctx = trap.t.ctx;
  // canonical needs a path that exists, so it resolves the test directory and the file name is
  // joined on afterwards.
  const std::string tried = (std::filesystem::canonical(trap.t.tp.dir) / "HOST.DUP").string();
  std::unique_ptr<InputFile> file;
  // The 70 is passed in by hand, with no file opened. The name given with it is enough to get the
  // path recorded and shown.
  EXPECT_EQ(check(ctx, 70, "HOST.DUP"), 70);
  EXPECT_EQ(ctx.error.error_path, tried);
  EXPECT_EQ(trap.console().text_at(3, 1, 21), " 70 Permission Denied");
  // The 8 is the length of the "  file: " label in front of the path.
  EXPECT_EQ(trap.console().row_text(4).substr(0, 8 + tried.size()), "  file: " + tried);
  EXPECT_EQ(trap.console().row(), 5);
  EXPECT_EQ(trap.t.tp.clock.sleeps, 19) << "one wait, after the file line";

  // The open runs first and its result goes straight into check. The path is recorded even though
  // nothing is shown, which is what lets fatal_stop name the file later.
  EXPECT_EQ(check(ctx, ctx.platform.files.open_input("GONE.CFG", file), "GONE.CFG"), 53);
  EXPECT_EQ(trap.console().row(), 5) << "a missing file is not shown";
  EXPECT_EQ(ctx.error.error_path,
            (std::filesystem::canonical(trap.t.tp.dir) / "GONE.CFG").string());

  // With no name given, the GONE.CFG path of the call before must be cleared, or this failure
  // would be blamed on that file. The report takes row 5, so row 6 is where a file line would have
  // been.
  check(ctx, kErrDeviceIo);
  EXPECT_EQ(ctx.error.error_path, "");
  EXPECT_EQ(trap.console().row_text(6), std::string(80, ' ')) << "no file line";
}

// Keeps each line as it is ended, since the exit screen rolls them away.
class LineRecorder : public Display {
 public:
  explicit LineRecorder(const Console& console) : console_(console) {}
  // The text is copied out at the moment the line ends, because the rows are blank by the time the
  // test can look.
  void line_ended() override { lines.push_back(console_.row_text(last_row())); }
  std::vector<std::string> lines;

 private:
  // The row the ended line stood on (the cursor is already one below, unless
  // the screen scrolled).
  int last_row() const {
    return console_.row() == kScreenRows ? kScreenRows - 1 : console_.row() - 1;
  }
  // Held by reference, so the console has to outlive the recorder.
  const Console& console_;
};

// Six seconds at about 18.2 ticks are 109.2, so the wait ends on tick 110. The exit screen's roll
// adds 20 more.
TEST(FatalStop, AlarmErrorLineSixSecondsThenTheExitScreen) {
  Trap trap;
  Context& ctx = trap.t.ctx;
  LineRecorder recorder(trap.console());
  trap.console().set_display(&recorder);
  trap.console().write_line("No setup found for HOST");
  std::unique_ptr<InputFile> file;
  // Being a missing file, this failure prints nothing and only fills the context. The error line
  // and file line seen later therefore come from fatal_stop, which takes both from there.
  check(ctx, ctx.platform.files.open_input("HOST.CFG", file), "HOST.CFG");
  ASSERT_EQ(ctx.error.error_code, 53);
  EXPECT_EQ(test::ending_status([&] { fatal_stop(ctx); }), 1);
  // The recorder is destroyed before the trap's console, so it is detached while both still exist.
  trap.console().set_display(nullptr);

  ASSERT_GE(recorder.lines.size(), 2u);
  EXPECT_EQ(recorder.lines[0], "No setup found for HOST" + std::string(57, ' '));
  const std::string error_line = "ERROR code# 53  File Not Found    Can not recover!";
  EXPECT_EQ(recorder.lines[1], error_line + std::string(80 - error_line.size(), ' '));
  const std::string file_line =
      "  file: " + (std::filesystem::canonical(trap.t.tp.dir) / "HOST.CFG").string();
  // The extra space after the path shows that the line ends there, so a longer path would not
  // pass.
  EXPECT_EQ(recorder.lines[2].substr(0, file_line.size() + 1), file_line + " ");
  EXPECT_EQ(ctx.end_status, 1);
  ASSERT_EQ(trap.t.tp.tone.calls.size(), 20u);  // the alarm
  // Six seconds after the error line the exit screen rolls for 20 ticks.
  EXPECT_EQ(trap.t.tp.clock.sleeps, 110 + 20);
  // The title is on row 3, where the first message stood, so the earlier lines have gone from the
  // screen by then.
  EXPECT_EQ(trap.console().text_at(3, 1, 36), "--- TARNLINK v3.4  Release Date 2/96");
}

}  // namespace
}  // namespace tl
