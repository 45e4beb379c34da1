/*
 * Runs the program's start from several sides: the title screen, the paths file TARNLINK.DAT, the
 * lock TARNLINK.LCK and exceptions thrown by the file layer. The tests set up a platform or
 * context with its own directory, start the program with a command line, then compare the ending
 * status with the screen, the files on disk and the keys left unread. Keys still pending show that
 * a run ended before it asked for anything. The last test starts the program as a separate
 * process, so the lock is also tried between two processes.
 */
#include "run/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

using test::crlf_lines;

using test::TestContext;
using test::TestPlatform;

// Row 10 from column 31: shades, a blank, the 11-character title, a blank, shades,
// blinking cyan on black.
void expect_startup_title(const Console& console) {
  // Columns 31 to 49 split into 4 + 11 + 4 characters. The title is checked by its shape: 11
  // printable ASCII characters with no blank at either end.
  const std::string row = console.text_at(10, 31, 19);
  EXPECT_EQ(row.substr(0, 4), "\xB0\xB1\xB2 ");
  EXPECT_EQ(row.substr(15, 4), " \xB2\xB1\xB0");
  const std::string title = row.substr(4, 11);
  for (char c : title) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << title;
  EXPECT_NE(title.front(), ' ');
  EXPECT_NE(title.back(), ' ');
  for (int col = 31; col < 50; ++col) {
    // 19 is 16 + 3: in text-mode colour numbers, adding 16 makes cyan blink.
    EXPECT_EQ(console.cell(10, col).fg, 19) << col;
    EXPECT_EQ(console.cell(10, col).bg, 0) << col;
  }
  // Columns 1 to 30 and 50 to 80 must be blank; with the 19 above, all 80 columns of the row are
  // accounted for.
  EXPECT_EQ(console.text_at(10, 1, 30), std::string(30, ' '));
  EXPECT_EQ(console.text_at(10, 50, 31), std::string(31, ' '));
}

TEST(StartupScreen, ClearsAndShowsTheTitle) {
  TestContext t;
  // Without earlier text, the blank row 1 checked below would not show that the screen was
  // cleared.
  t.tp.console.write_line("old text");
  show_startup_screen(t.ctx);
  expect_startup_title(t.tp.console);
  EXPECT_EQ(t.tp.console.row_text(1), std::string(80, ' '));
  // Row 12 is where the next message goes, as the missing-file test below relies on.
  EXPECT_EQ(t.tp.console.row(), 12);
  EXPECT_EQ(t.tp.console.col(), 1);
  EXPECT_EQ(t.tp.console.fg(), 7);
  EXPECT_EQ(t.tp.console.bg(), 0);
}

TEST(Startup, MissingPathsFileEndsEveryModeButThePathsDialog) {
  // "-PATH" is one letter short of the dialog's option, so it must fail like the other modes.
  for (const char* line : {"HOST I", "-HOST", "-PATH", ""}) {
    SCOPED_TRACE(line);
    TestPlatform tp;
    // With HOST.CFG in place, the failure cannot be put down to that file being absent.
    tp.write_file("HOST.CFG", "whatever\r\n");
    tp.keys.type("\r\r\r");
    EXPECT_EQ(tp.run(line), kStatusFailed);
    expect_startup_title(tp.console);
    EXPECT_EQ(tp.row_text(12).substr(0, 18), ".DAT file missing ");
    // The next line says which file was looked for, by its full name, and how to start.
    // It is longer than a row, so it wraps on the cell screen.
    const std::string place = (tp.dir / "TARNLINK.DAT").string();
    // Each row is 80 cells wide, so the joined rows give back the wrapped message without gaps.
    // Finding it at 0 means that it starts in column 1 of row 13.
    const std::string rows = tp.row_text(13) + tp.row_text(14) + tp.row_text(15);
    EXPECT_EQ(rows.find(place + " not found: an empty TARNLINK.DAT serves, or run tarnlink -PATHS"),
              0u)
        << tp.screen_text();
    EXPECT_FALSE(tp.exists("TARNLINK.DAT"));
    EXPECT_EQ(tp.keys.pending(), 3u);
  }
}

TEST(Startup, PathsDialogWithoutPathsFileStartsEmptyAndMakesTheFile) {
  // The option is taken in small letters and with more characters behind it.
  for (const char* line : {"-PATHS", "-pathsx"}) {
    SCOPED_TRACE(line);
    TestPlatform tp;
    tp.keys.type("/srv/bbs/qwk\r");
    tp.keys.type("rep\\\r");
    tp.keys.type("\r");
    EXPECT_EQ(tp.run(line), kStatusDone);
    EXPECT_EQ(tp.read_file("TARNLINK.DAT"),
              crlf_lines({"", "", "", "/SRV/BBS/QWK\\", "REP\\", "", "", "", "", "", "", "\\"}));
    // Started from empty values: no line of the file was reported missing.
    EXPECT_EQ(tp.screen_text().find("Read Past (EOF)"), std::string::npos) << tp.screen_text();
  }
}

TEST(Startup, PathsDialogWithoutPathsFileTakesTheLock) {
  TestPlatform tp;
  std::unique_ptr<FileLock> lock;
  // The test holds the lock until it returns. The dialog must ask for the lock even when there is
  // no paths file yet, or two runs could both create it.
  ASSERT_EQ(tp.files.lock("TARNLINK.LCK", lock), kNoError);
  tp.keys.type("\r\r\r");
  EXPECT_EQ(tp.run("-PATHS"), kStatusBusy);
  EXPECT_NE(tp.screen_text().find("Another TARNLINK run is active"), std::string::npos);
  EXPECT_FALSE(tp.exists("TARNLINK.DAT"));
  EXPECT_EQ(tp.keys.pending(), 3u);
}

TEST(Startup, PathsFileThatCannotBeReadIsNotReplacedByTheDialog) {
  TestPlatform tp;
  // A directory takes the file's name, so the name exists but cannot be read as a file. Starting
  // the dialog empty is meant for an absent file, not for this case.
  std::filesystem::create_directory(tp.dir / "TARNLINK.DAT");
  tp.keys.type("\r\r\r");
  EXPECT_EQ(tp.run("-PATHS"), kStatusFailed);
  EXPECT_NE(tp.screen_text().find(".DAT file missing"), std::string::npos) << tp.screen_text();
  EXPECT_TRUE(std::filesystem::is_directory(tp.dir / "TARNLINK.DAT"));
  EXPECT_EQ(tp.keys.pending(), 3u);
}

TEST(Startup, ClocksAreReadBeforeTheFileIsOpened) {
  TestContext t;
  t.tp.clock.set(500.0);
  // No paths file was written, so the start ends early; ending_status takes up that end and lets
  // the test go on to look at the context.
  test::ending_status([&] { start_program(t.ctx, "HOST I"); });
  EXPECT_EQ(t.ctx.run.run_start, 500.0);
  EXPECT_EQ(t.ctx.run.process_start, 500.0);
}

// Files whose every open throws, as a platform short of memory would.
template <class Failure>
class ThrowingFiles : public Files {
 public:
  // The overrides throw without touching their arguments, so the caller gets no FileError to act
  // on. Failure is a parameter so that the same class can throw a memory failure or an ordinary
  // exception.
  FileError open_input(const std::string&, std::unique_ptr<InputFile>&) override {
    throw Failure("no room");
  }
  FileError create_output(const std::string&, std::unique_ptr<OutputFile>&) override {
    throw Failure("no room");
  }
  FileError append_output(const std::string&, std::unique_ptr<OutputFile>&) override {
    throw Failure("no room");
  }
  FileError replace_output(const std::string&, std::unique_ptr<OutputFile>&) override {
    throw Failure("no room");
  }
  FileError place_output(const std::string&, Placement&, std::unique_ptr<OutputFile>&) override {
    throw Failure("no room");
  }
  FileError remove(const std::string&) override { throw Failure("no room"); }
  FileError remove_stale_temporaries(const std::string&) override { throw Failure("no room"); }
  FileError lock(const std::string&, std::unique_ptr<FileLock>&) override {
    throw Failure("no room");
  }
  FileError open_work_file(const std::string&, std::unique_ptr<WorkFile>&) override {
    throw Failure("no room");
  }
  FileError host_path(const std::string&, std::string&) override { throw Failure("no room"); }
  FileError set_aside(const std::string&, std::vector<std::string>&) override {
    throw Failure("no room");
  }
  std::string shown_path(const std::string&) override { throw Failure("no room"); }
};

// std::bad_alloc takes no message, so this constructor accepts the text that ThrowingFiles passes
// and drops it. Handlers for std::bad_alloc still catch the type.
struct NoMemory : std::bad_alloc {
  explicit NoMemory(const char*) {}
};

TEST(Startup, FailuresEscapingTheTrapsEndTheRunInOneLine) {
  {
    TestPlatform tp;
    ThrowingFiles<NoMemory> files;
    // Only the files are replaced; screen and keys stay those of tp, so the error line can be read
    // from its console.
    Platform platform{tp.console, tp.keys, tp.clock, tp.tone, files, tp.commands};
    EXPECT_EQ(run_program(platform, "HOST I"), kStatusFailed);
    EXPECT_NE(tp.screen_text().find(" 7 Out of memory! Get more man"), std::string::npos)
        << tp.screen_text();
  }
  {
    TestPlatform tp;
    ThrowingFiles<std::runtime_error> files;
    Platform platform{tp.console, tp.keys, tp.clock, tp.tone, files, tp.commands};
    EXPECT_EQ(run_program(platform, "HOST I"), kStatusFailed);
    // An exception other than a memory failure is shown with its own message.
    EXPECT_NE(tp.screen_text().find("no room"), std::string::npos) << tp.screen_text();
  }
}

// A short paths file: a run that is refused must not even upgrade it.
const std::string kNineLinePaths =
    crlf_lines({"", "", "", "C:\\QWK\\", "C:\\REP\\", "TAG", "NODE1", " 0 ", "USER"});

TEST(Startup, RunWhileTheLockIsHeldIsRefused) {
  TestPlatform tp;
  tp.write_file("TARNLINK.DAT", kNineLinePaths);
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(tp.files.lock("TARNLINK.LCK", lock), kNoError);
  // The four runs share one platform, so the unread keys are drained after each; otherwise the
  // count of 3 would fail from the second run on.
  for (const char* line : {"-PATHS", "-HOST", "HOST I", ""}) {
    SCOPED_TRACE(line);
    tp.keys.type("\r\r\r");
    EXPECT_EQ(tp.run(line), kStatusBusy);
    EXPECT_NE(tp.screen_text().find("Another TARNLINK run is active"), std::string::npos);
    // The paths file has nine lines where a saved one has twelve. No end-of-file report may
    // appear, since the run is refused before it reads the file.
    EXPECT_EQ(tp.screen_text().find("Read Past"), std::string::npos);
    EXPECT_EQ(tp.read_file("TARNLINK.DAT"), kNineLinePaths);
    EXPECT_EQ(tp.keys.pending(), 3u);
    while (tp.keys.pending() > 0) tp.keys.read_key();
  }
}

TEST(Startup, AnotherProcessHoldingTheLockIsRefusedAndNothingIsTouched) {
  TestPlatform tp;
  tp.write_file("TARNLINK.DAT", kNineLinePaths);
  {
    // The lock belongs to this block. Leaving the block releases it, so the same command can
    // succeed afterwards.
    std::unique_ptr<FileLock> lock;
    ASSERT_EQ(tp.files.lock("TARNLINK.LCK", lock), kNoError);
    const test::BinaryResult refused = test::run_binary(tp.dir, {"-PATHS"}, "\n\n\n");
    EXPECT_EQ(refused.status, kStatusBusy);
    EXPECT_NE(refused.out.find("Another TARNLINK run is active"), std::string::npos) << refused.out;
    EXPECT_EQ(tp.read_file("TARNLINK.DAT"), kNineLinePaths);  // not even upgraded
  }
  const test::BinaryResult done = test::run_binary(tp.dir, {"-PATHS"}, "\n\n\n");
  EXPECT_EQ(done.status, kStatusDone) << done.out << done.err;
  EXPECT_EQ(tp.read_file("TARNLINK.DAT"),
            crlf_lines({"", "", "", "\\", "\\", "TAG", "NODE1", "0 ", "USER", "", "", "\\"}));
}

}  // namespace
}  // namespace tl
