#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_platform.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// A base directory with a lower-case packet directory, a mixed-case reply
// directory, a paths file and a drive directory beside it.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = tp.dir / "base";
    drive = tp.dir / "drive";
    tp.write_file("base/qwk/host.qwk", "packet");
    tp.write_file("base/TARNLINK.DAT", "paths");
    fs::create_directories(base / "Rep");
    tp.write_file("drive/HOST.QWK", "on drive");
    ::setenv("TARNLINK_DRIVE_C", drive.c_str(), 1);
    ::unsetenv("TARNLINK_DRIVE_Q");
    files = make_host_files(base.string());
  }
  void TearDown() override { ::unsetenv("TARNLINK_DRIVE_C"); }

  std::string read(const std::string& path) {
    std::unique_ptr<InputFile> in;
    if (files->open_input(path, in)) return "<error>";
    std::string all(1 << 20, '\0');
    size_t got = 0;
    EXPECT_EQ(in->read(all.data(), all.size(), got), kNoError);
    all.resize(got);
    return all;
  }

  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TestPlatform tp;
  fs::path base;
  fs::path drive;
  std::unique_ptr<Files> files;
};

TEST_F(HostFilesTest, MapsDosPathsOntoHostPaths) {
  struct Case {
    std::string path;
    std::string expected;  // relative to the test dir, or "#<error>"
  };
  const std::string root_qwk = (base / "QWK" / "HOST.QWK").string();
  const std::vector<Case> cases = {
      {"TARNLINK.DAT", "base/TARNLINK.DAT"},
      {"tarnlink.dat", "base/TARNLINK.DAT"},
      {"\\QWK\\HOST.QWK", "base/qwk/host.qwk"},
      {"QWK/HOST.QWK", "base/qwk/host.qwk"},
      {"\\QWK\\\\HOST.QWK", "base/qwk/host.qwk"},
      {"\\REP\\NODE.REP", "base/Rep/NODE.REP"},
      {"\\rep\\tarnlink.log", "base/Rep/TARNLINK.LOG"},
      {"messages.dat", "base/MESSAGES.DAT"},
      {"node.msg", "base/node.msg"},
      {"C:\\HOST.QWK", "drive/HOST.QWK"},
      {"c:host.qwk", "drive/HOST.QWK"},
      {"C:\\NEW.REP", "drive/NEW.REP"},
      {root_qwk, "base/qwk/host.qwk"},
      {"\\MISSING\\X.QWK", "#76"},
      {"TARNLINK.DAT\\X", "#76"},
      {"Q:\\X.QWK", "#76"},
  };
  for (const Case& c : cases) {
    std::string host;
    const FileError e = files->host_path(c.path, host);
    if (c.expected[0] == '#') {
      EXPECT_EQ(std::to_string(e), c.expected.substr(1)) << c.path;
    } else {
      ASSERT_EQ(e, kNoError) << c.path;
      EXPECT_EQ(fs::path(host).lexically_normal(), (tp.dir / c.expected).lexically_normal())
          << c.path;
    }
  }
}

TEST_F(HostFilesTest, OpensWithoutRegardToCaseAndReportsMissingPieces) {
  EXPECT_EQ(read("\\QWK\\HOST.QWK"), "packet");
  EXPECT_EQ(read("qwk\\Host.Qwk"), "packet");
  EXPECT_EQ(read("C:\\host.qwk"), "on drive");
  std::unique_ptr<InputFile> in;
  EXPECT_EQ(files->open_input("\\QWK\\NODE.QWK", in), kErrFileNotFound);
  EXPECT_EQ(files->open_input("\\NOPE\\NODE.QWK", in), kErrPathNotFound);
  EXPECT_EQ(files->open_input("Q:\\NODE.QWK", in), kErrPathNotFound);
  EXPECT_NE(files->open_input("\\QWK\\", in), kNoError);  // a directory is no file
}

TEST_F(HostFilesTest, ExactNameWinsOverOtherSpellings) {
  tp.write_file("base/Mixed.txt", "mixed");
  tp.write_file("base/MIXED.TXT", "upper");
  EXPECT_EQ(read("Mixed.txt"), "mixed");
  EXPECT_EQ(read("MIXED.TXT"), "upper");
  EXPECT_EQ(read("mixed.TXT"), "upper");  // no exact match: the first spelling in order
}

TEST_F(HostFilesTest, CreateMakesTheFileFreshUnderItsOwnSpelling) {
  tp.write_file("base/Rep/host.rep", "old and longer");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->create_output("\\REP\\HOST.REP", out), kNoError);
  ASSERT_EQ(out->write("new"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_EQ(names_in(base / "Rep"), std::vector<std::string>{"HOST.REP"});
  EXPECT_EQ(tp.read_file("base/Rep/HOST.REP"), "new");

  ASSERT_EQ(files->create_output("tarnlink.buf", out), kNoError);
  ASSERT_EQ(out->write("work"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_EQ(tp.read_file("base/TARNLINK.BUF"), "work");

  EXPECT_EQ(files->create_output("\\NOPE\\X.MSG", out), kErrPathNotFound);
}

TEST_F(HostFilesTest, OutputLeftOpenIsStillWrittenWhenDestroyed) {
  tp.write_file("base/NODE.MSG", "a longer message file of an earlier run");
  {
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(files->create_output("NODE.MSG", out), kNoError);
    ASSERT_EQ(out->write("kept"), kNoError);
  }
  EXPECT_EQ(tp.read_file("base/NODE.MSG"), "kept");
}

// Blocks of 128 bytes and odd pieces across the buffer's edges come back byte for byte.
TEST_F(HostFilesTest, BlocksRoundTripThroughTheBuffers) {
  std::string expected;
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->create_output("MESSAGES.DAT", out), kNoError);
  for (int i = 0; i < 3000; ++i) {
    std::string block(128, static_cast<char>(i % 251));
    block[0] = static_cast<char>(i / 251);
    expected += block;
    ASSERT_EQ(out->write(block), kNoError);
  }
  const std::string big(200000, 'x');
  expected += big;
  ASSERT_EQ(out->write(big), kNoError);
  expected += "tail";
  ASSERT_EQ(out->write("tail"), kNoError);
  ASSERT_EQ(out->close(), kNoError);

  std::unique_ptr<InputFile> in;
  ASSERT_EQ(files->open_input("MESSAGES.DAT", in), kNoError);
  std::string got_all;
  char block[128];
  for (int i = 0; i < 3000; ++i) {
    size_t got = 0;
    ASSERT_EQ(in->read(block, sizeof block, got), kNoError);
    ASSERT_EQ(got, sizeof block);
    got_all.append(block, got);
  }
  std::string rest(300000, '\0');
  size_t got = 0;
  EXPECT_FALSE(in->at_end());
  ASSERT_EQ(in->read(rest.data(), rest.size(), got), kNoError);
  got_all.append(rest, 0, got);
  EXPECT_TRUE(in->at_end());
  EXPECT_EQ(in->read(block, sizeof block, got), kNoError);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(got_all, expected);
}

TEST_F(HostFilesTest, ReplacementTakesThePlaceOnlyOnClose) {
  ::chmod((base / "TARNLINK.DAT").c_str(), 0640);
  {
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(files->replace_output("tarnlink.dat", out), kNoError);
    ASSERT_EQ(out->write("half"), kNoError);
  }
  EXPECT_EQ(tp.read_file("base/TARNLINK.DAT"), "paths");
  EXPECT_EQ(names_in(base), (std::vector<std::string>{"Rep", "TARNLINK.DAT", "qwk"}));

  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->replace_output("tarnlink.dat", out), kNoError);
  ASSERT_EQ(out->write("new paths"), kNoError);
  EXPECT_EQ(tp.read_file("base/TARNLINK.DAT"), "paths");
  ASSERT_EQ(out->close(), kNoError);
  out.reset();
  EXPECT_EQ(tp.read_file("base/TARNLINK.DAT"), "new paths");
  EXPECT_EQ(names_in(base), (std::vector<std::string>{"Rep", "TARNLINK.DAT", "qwk"}));
  struct stat st;
  ASSERT_EQ(::stat((base / "TARNLINK.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(files->replace_output("host.cfg", out), kNoError);
  ASSERT_EQ(out->write("setup"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_EQ(tp.read_file("base/host.cfg"), "setup");
}

// A real write failure: the file size limit makes the kernel refuse the bytes.
TEST_F(HostFilesTest, FailedReplacementLeavesTheOldFile) {
  struct Limit {
    rlimit old{};
    Limit() {
      ::getrlimit(RLIMIT_FSIZE, &old);
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      small.rlim_cur = 1000;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() {
      ::setrlimit(RLIMIT_FSIZE, &old);
      ::signal(SIGXFSZ, SIG_DFL);
    }
  };
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->replace_output("TARNLINK.DAT", out), kNoError);
  {
    Limit limit;
    FileError e = out->write(std::string(5000, 'p'));
    if (!e) e = out->close();
    EXPECT_EQ(e, kErrDiskFull);
    EXPECT_EQ(out->write("more"), kErrDiskFull);
    EXPECT_NE(out->close(), kNoError);
  }
  out.reset();
  EXPECT_EQ(tp.read_file("base/TARNLINK.DAT"), "paths");
  EXPECT_EQ(names_in(base), (std::vector<std::string>{"Rep", "TARNLINK.DAT", "qwk"}));
}

TEST_F(HostFilesTest, RemovesWithoutRegardToCase) {
  EXPECT_EQ(files->remove("\\QWK\\HOST.QWK"), kNoError);
  EXPECT_FALSE(tp.exists("base/qwk/host.qwk"));
  EXPECT_EQ(files->remove("\\QWK\\HOST.QWK"), kErrFileNotFound);
  EXPECT_EQ(files->remove("\\NOPE\\HOST.QWK"), kErrPathNotFound);
}

TEST_F(HostFilesTest, LockIsExclusiveUntilReleasedAndSurvivesAReplace) {
  std::unique_ptr<FileLock> first, second;
  ASSERT_EQ(files->lock("tarnlink.dat", first), kNoError);
  EXPECT_EQ(files->lock("TARNLINK.DAT", second), kErrFileExists);
  // The paths file is replaced by rename while a run holds the lock.
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->replace_output("TARNLINK.DAT", out), kNoError);
  ASSERT_EQ(out->write("new paths"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_EQ(files->lock("TARNLINK.DAT", second), kErrFileExists);
  first.reset();
  EXPECT_EQ(files->lock("TARNLINK.DAT", second), kNoError);
  EXPECT_EQ(tp.read_file("base/TARNLINK.DAT"), "new paths");
  std::unique_ptr<FileLock> other_dir;
  EXPECT_EQ(files->lock("\\REP\\RUN.LCK", other_dir), kNoError);
}

TEST(FileIds, OnlyPlainNamesAreSafe) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"HOST", true},          {"NODE_1", true}, {"A.B", true},   {"\x82T\xE9", true},
      {"..", false},           {"A..B", false},  {"A\\B", false}, {"A/B", false},
      {"C:X", false},          {"A B", false},   {"A*", false},   {"A?", false},
      {"A[1]", false},         {"-o", false},    {"A\tB", false}, {"A\x7F", false},
      {"HOST;touch X", false},
  };
  for (const auto& [id, safe] : cases) EXPECT_EQ(is_safe_file_id(id), safe) << id;
}

TEST(FileErrors, ErrnoMapsOntoTheErrorTable) {
  const std::vector<std::pair<int, FileError>> cases = {
      {ENOENT, 53}, {ENOSPC, 61},  {EDQUOT, 61},  {EACCES, 70}, {EPERM, 70},
      {EROFS, 70},  {EMFILE, 67},  {ENFILE, 67},  {EIO, 57},    {ENAMETOOLONG, 64},
      {EEXIST, 58}, {ENOTDIR, 76}, {0, kNoError},
  };
  for (const auto& [e, number] : cases) EXPECT_EQ(file_error_from_errno(e), number) << e;
}

TEST(FileNames, OwnFilesKeepTheirSpelling) {
  EXPECT_EQ(canonical_file_name("tarnlink.log"), "TARNLINK.LOG");
  EXPECT_EQ(canonical_file_name("Control.Dat"), "CONTROL.DAT");
  EXPECT_EQ(canonical_file_name("host.rep"), "host.rep");
}

}  // namespace
}  // namespace tl
