/*
 * Checks how the twelve lines of TARNLINK.DAT are read, repaired and written back, and how the
 * paths dialog changes them. Most tests write a file, load it through read_paths_from_disk and
 * compare the context's fields or the file's bytes afterwards. A read past the end (62) leads to a
 * rewrite with all twelve lines, while other read errors leave the disk alone. The dialog tests
 * need the file loaded first, because edit_paths shows the present values and saves the lines it
 * does not ask for.
 */
#include "setup/paths_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "setup/paths_dialog.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/transcript.h"

namespace tl {
namespace {

using test::count_of;
using test::crlf_lines;
using test::ending_status;

using test::Fault;
using test::TestContext;

// ASSERT_EQ needs a function returning void, and it leaves only this helper: the calling test goes
// on after a failed open.
void read_paths_from_disk(TestContext& t) {
  std::unique_ptr<InputFile> file;
  ASSERT_EQ(t.tp.files.open_input("TARNLINK.DAT", file), kNoError);
  read_paths_file(t.ctx, *file);
}

const std::vector<std::string> kFullFile = {
    "r1",    "r2",  "r3",         "  C:\\QWK\\", "C:\\REP\\", "Node, Tag \"one\"",
    "NODE1", " 0 ", "  JOHN DOE", "r10",         "r11",       "D:\\"};

TEST(PathsFile, ReadsTwelveLinesWithoutLeadingBlanks) {
  TestContext t;
  t.tp.write_file("TARNLINK.DAT", crlf_lines(kFullFile));
  read_paths_from_disk(t);

  const PathsFile& p = t.ctx.paths;
  EXPECT_EQ(t.ctx.error.error_code, 0);
  EXPECT_EQ(p.qwk_path, "C:\\QWK\\");
  EXPECT_EQ(p.rep_path, "C:\\REP\\");
  EXPECT_EQ(p.last_node_tag, "Node, Tag \"one\"");
  EXPECT_EQ(p.last_node_id, "NODE1");
  EXPECT_EQ(t.ctx.user_name, "JOHN DOE");
  EXPECT_EQ(p.work_path, "D:\\");
  EXPECT_EQ(p.reserved, (std::array<std::string, 6>{"r1", "r2", "r3", "0 ", "r10", "r11"}));
  // A whole file is not rewritten.
  EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"), crlf_lines(kFullFile));
}

TEST(PathsFile, ShortFileIsReportedAndUpgradedToTwelveLines) {
  TestContext t;
  const std::vector<std::string> nine(kFullFile.begin(), kFullFile.begin() + 9);
  // Written by hand with LF ends: read the same as CR LF.
  std::string lf_file;
  for (const std::string& line : nine) lf_file += line + "\n";
  t.tp.write_file("TARNLINK.DAT", lf_file);
  read_paths_from_disk(t);

  EXPECT_EQ(t.ctx.error.error_code, 62);
  const std::string screen = t.tp.screen_text();
  EXPECT_EQ(count_of(screen, "Read Past (EOF)"), 3u) << screen;
  EXPECT_NE(screen.find(" Upgrading and fixing (EOF) markers...."), std::string::npos) << screen;
  EXPECT_EQ(t.ctx.paths.work_path, "\\");
  EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"),
            crlf_lines({"r1", "r2", "r3", "C:\\QWK\\", "C:\\REP\\", "Node, Tag \"one\"", "NODE1",
                        "0 ", "JOHN DOE", "", "", "\\"}));
}

TEST(PathsFile, EmptyFileBecomesTwelveLines) {
  TestContext t;
  test::Transcript written;
  t.tp.console.set_display(&written);
  t.tp.write_file("TARNLINK.DAT", "");
  read_paths_from_disk(t);
  // Twelve reports of two lines each are counted in the transcript, which does not depend on what
  // is still on the screen.
  EXPECT_EQ(count_of(written.text,
                     "Read Past (EOF)\n  file: " +
                         (std::filesystem::canonical(t.tp.dir) / "TARNLINK.DAT").string() + "\n"),
            12u);
  EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"),
            crlf_lines({"", "", "", "", "", "", "", "", "", "", "", "\\"}));
}

// Directory lines written by hand without their closing separator get one in
// memory; the file keeps what the sysop wrote when it is written again.
TEST(PathsFile, DirectoriesWithoutTheirSeparatorGetOneInMemoryOnly) {
  // A path holding a forward slash is closed with one, and others get a backslash. An empty line
  // stays empty here, unlike a missing work path line, which becomes a backslash.
  struct Case {
    std::string written;
    std::string used;
  } cases[] = {
      {"/srv/bbs/REP", "/srv/bbs/REP/"},
      {"./QWK", "./QWK/"},
      {"QWK", "QWK\\"},
      {"C:\\BBS\\QWK", "C:\\BBS\\QWK\\"},
      {"D:", "D:\\"},
      {"/srv/bbs/", "/srv/bbs/"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TestContext t;
    std::vector<std::string> lines = kFullFile;
    lines[3] = lines[4] = lines[11] = c.written;
    t.tp.write_file("TARNLINK.DAT", crlf_lines(lines));
    read_paths_from_disk(t);
    EXPECT_EQ(t.ctx.paths.qwk_path, c.used);
    EXPECT_EQ(t.ctx.paths.rep_path, c.used);
    EXPECT_EQ(t.ctx.paths.work_path, c.used);

    // A changed ID proves that the file was really written again, not just left as it was.
    t.ctx.paths.last_node_id = "NODE2";
    ASSERT_EQ(write_paths_file(t.ctx), kNoError);
    lines[6] = "NODE2";
    lines[7] = "0 ";  // leading blanks are not kept
    lines[8] = "JOHN DOE";
    EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"), crlf_lines(lines));

    // A path set anew is written as it is now.
    t.ctx.paths.rep_path = "/srv/new";
    // This path was not read from the file, so there is no older spelling to keep, and it goes out
    // without a separator.
    ASSERT_EQ(write_paths_file(t.ctx), kNoError);
    lines[4] = "/srv/new";
    EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"), crlf_lines(lines));
  }
}

// Gives its bytes, then fails every read.
class FailingInput : public InputFile {
 public:
  explicit FailingInput(std::string bytes) : bytes_(std::move(bytes)) {}
  // The bytes are handed out with success first; the error comes on the first call that has
  // nothing left to give.
  FileError read(char* out, size_t size, size_t& got) override {
    got = std::min(size, bytes_.size());
    std::copy_n(bytes_.data(), got, out);
    bytes_.erase(0, got);
    return got == 0 ? kErrDeviceIo : kNoError;
  }
  // Never at the end, so the reader cannot take the used-up bytes for a short file and report 62
  // instead of 57.
  bool at_end() override { return false; }

 private:
  std::string bytes_;
};

TEST(PathsFile, OtherReadErrorSetsRootWorkPathWithoutUpgrade) {
  TestContext t;
  // Four good lines, then the device error on the fifth: what was read stays, and no file is
  // created.
  FailingInput file("r1\r\nr2\r\nr3\r\nC:\\QWK\\\r\n");
  read_paths_file(t.ctx, file);
  EXPECT_EQ(t.ctx.error.error_code, 57);
  EXPECT_EQ(t.ctx.paths.qwk_path, "C:\\QWK\\");
  EXPECT_EQ(t.ctx.paths.work_path, "\\");
  EXPECT_FALSE(t.tp.exists("TARNLINK.DAT"));
}

TEST(PathsFile, FailedRewriteLeavesTheOldFile) {
  TestContext t;
  t.tp.write_file("TARNLINK.DAT", crlf_lines(kFullFile));
  read_paths_from_disk(t);
  t.ctx.paths.qwk_path = "X:\\";
  t.tp.files.faults.push_back({Fault::Op::write, "TARNLINK.DAT", 57, 10});
  write_paths_file(t.ctx);
  EXPECT_EQ(t.ctx.error.error_code, 57);
  // The old content must survive until the new one is completely written.
  EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"), crlf_lines(kFullFile));
}

TEST(PathsDialog, StoresTypedPathsInCapitalsWithFinalBackslash) {
  TestContext t;
  t.tp.write_file("TARNLINK.DAT", crlf_lines(kFullFile));
  read_paths_from_disk(t);
  t.tp.keys.type("d:\\qwk\r");
  t.tp.keys.type("c:\\rep\\\r");
  t.tp.keys.type("\r");

  EXPECT_EQ(ending_status([&] { edit_paths(t.ctx); }), kStatusDone);
  std::vector<std::string> want = kFullFile;
  // The expected lines lose their leading blanks, because the dialog saves what the reader kept.
  for (size_t i = 0; i < want.size(); ++i) {
    const size_t blanks = want[i].find_first_not_of(' ');
    want[i] = blanks == std::string::npos ? "" : want[i].substr(blanks);
  }
  want[3] = "D:\\QWK\\";
  want[4] = "C:\\REP\\";
  want[11] = "\\";  // Enter alone, whatever the path was
  EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"), crlf_lines(want));
}

TEST(PathsDialog, ShowsPresentValueAndPromptAndStoresNothingWhenInputEnds) {
  TestContext t;
  t.tp.write_file("TARNLINK.DAT", crlf_lines(kFullFile));
  read_paths_from_disk(t);
  // The input ends at the second question, so the first answer must be dropped too: saving waits
  // for all the answers.
  t.tp.keys.type("E:\\NEW\r");

  EXPECT_EQ(ending_status([&] { edit_paths(t.ctx); }), kStatusFailed);
  // The second question stands on the screen.
  EXPECT_EQ(t.tp.console.text_at(8, 7, 8), "C:\\REP\\ ");
  EXPECT_EQ(t.tp.console.text_at(9, 7, 15), "Enter REP Path ");
  EXPECT_EQ(t.tp.read_file("TARNLINK.DAT"), crlf_lines(kFullFile));
}

}  // namespace
}  // namespace tl
