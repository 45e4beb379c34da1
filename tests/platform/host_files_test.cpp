#include "platform/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_helpers.h"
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

// A report names the path on disk as far as it exists, the missing rest as typed.
TEST_F(HostFilesTest, ShownPathsAreTheFilesOnDisk) {
  const std::string b = fs::absolute(base).lexically_normal().string();
  EXPECT_EQ(files->shown_path("QWK\\HOST.QWK"), b + "/qwk/host.qwk");
  EXPECT_EQ(files->shown_path("REP\\NODE.REP"), b + "/Rep/NODE.REP");
  EXPECT_EQ(files->shown_path("QWK\\GONE\\NODE.REP"), b + "/qwk/GONE/NODE.REP");
  EXPECT_EQ(files->shown_path("NOWHERE\\QWK\\X"), b + "/NOWHERE/QWK/X");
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

  // A second spelling left behind would be found in the removed one's place.
  for (const char* name : {"CONTROL.DAT", "control.dat", "Control.Dat"}) {
    tp.write_file(std::string("base/") + name, name);
  }
  EXPECT_EQ(files->remove("CONTROL.DAT"), kNoError);
  EXPECT_EQ(names_in(base), (std::vector<std::string>{"Rep", "TARNLINK.DAT", "qwk"}));
  tp.write_file("base/control.dat", "stale");
  fs::create_directory(base / "CONTROL.DAT");
  EXPECT_EQ(files->remove("Control.Dat"), 75);
  EXPECT_EQ(tp.read_file("base/control.dat"), "stale");
}

// The lock is a file of the user's own, made private, never replaced or removed; a
// lock file that is another user's or no plain file is refused, and what is there
// stays as it was.
TEST_F(HostFilesTest, LockIsExclusiveUntilReleasedAndHeldOnAFileOfTheUsersOwn) {
  std::unique_ptr<FileLock> first, second;
  ASSERT_EQ(files->lock("tarnlink.lck", first), kNoError);
  EXPECT_EQ(files->lock("TARNLINK.LCK", second), kErrFileExists);
  struct stat st;
  ASSERT_EQ(::lstat((base / "tarnlink.lck").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  first.reset();
  EXPECT_EQ(files->lock("TARNLINK.LCK", second), kNoError);
  second.reset();
  EXPECT_TRUE(fs::exists(base / "tarnlink.lck")) << "the lock file is never removed";
  std::unique_ptr<FileLock> other_dir;
  EXPECT_EQ(files->lock("\\REP\\RUN.LCK", other_dir), kNoError);

  tp.write_file("target", "not a lock");
  fs::create_symlink(tp.dir / "target", base / "LINK.LCK");
  fs::create_directory(base / "DIR.LCK");
  std::vector<std::string> refused = {"LINK.LCK", "DIR.LCK"};
  if (::geteuid() == 0) {
    tp.write_file("base/OTHER.LCK", "");
    ASSERT_EQ(::chown((base / "OTHER.LCK").c_str(), 65534, 65534), 0);
    refused.push_back("OTHER.LCK");
  }
  for (const std::string& name : refused) {
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(files->lock(name, lock), kErrAccess) << name;
  }
  EXPECT_EQ(tp.read_file("target"), "not a lock");
  EXPECT_TRUE(fs::is_directory(base / "DIR.LCK"));
}

// What a test puts in a file's place: a file, a link, a second name of another file,
// a directory, a named pipe or a device.
struct InTheWay {
  enum Kind { file, link, hard_link, directory, pipe, device };
  Kind kind;
  std::string name;
  std::string target;  // the link's target or the file's bytes
};

// Puts entries into dir; false when the machine will not make one (a device).
bool lay(const fs::path& dir, const std::vector<InTheWay>& entries) {
  for (const InTheWay& e : entries) {
    const fs::path at = dir / e.name;
    switch (e.kind) {
      case InTheWay::file:
        std::ofstream(at, std::ios::binary) << e.target;
        break;
      case InTheWay::link:
        fs::create_symlink(e.target, at);
        break;
      case InTheWay::hard_link:
        fs::create_hard_link(dir / e.target, at);
        break;
      case InTheWay::directory:
        fs::create_directory(at);
        break;
      case InTheWay::pipe:
        if (::mkfifo(at.c_str(), 0600) != 0) return false;
        break;
      case InTheWay::device:
        if (::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return false;
        break;
    }
  }
  return true;
}

std::string kinds_in(const fs::path& dir) {
  std::string out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::file_status st = fs::symlink_status(e.path());
    out += e.path().filename().string();
    out += fs::is_symlink(st)        ? "@"
           : fs::is_directory(st)    ? "/"
           : fs::is_regular_file(st) ? ""
                                     : "|";
    out += ' ';
  }
  return out;
}

// Everything the program makes is its own file under its own name: nothing in the
// way is written through, a file or link there is removed as itself, anything else
// is refused and left alone. Each case runs in a directory of its own beside a file
// "outside" that must never change.
TEST_F(HostFilesTest, NothingIsWrittenThroughWhatIsInTheWay) {
  using K = InTheWay;
  struct Case {
    const char* what;
    std::vector<InTheWay> entries;
    FileError error;
    std::string left;          // the entries afterwards besides "outside"
    bool appended_to = false;  // the log is kept and appended to
  };
  const std::vector<Case> cases = {
      {"nothing there", {}, kNoError, "NODE.MSG"},
      {"a link by the exact name", {{K::link, "NODE.MSG", "outside"}}, kNoError, "NODE.MSG"},
      {"a link in another case", {{K::link, "node.msg", "outside"}}, kNoError, "NODE.MSG"},
      {"a file and a link in another case",
       {{K::file, "NODE.MSG", "old"}, {K::link, "node.msg", "outside"}},
       kNoError,
       "NODE.MSG",
       true},
      {"a file in another case", {{K::file, "Node.Msg", "old"}}, kNoError, "NODE.MSG"},
      {"a second name of outside", {{K::hard_link, "NODE.MSG", "outside"}}, kNoError, "NODE.MSG"},
      {"a dangling link", {{K::link, "node.msg", "nowhere"}}, kNoError, "NODE.MSG"},
      {"a link to a directory", {{K::link, "NODE.MSG", "."}}, kNoError, "NODE.MSG"},
      {"a directory in another case", {{K::directory, "node.msg", ""}}, 75, "node.msg/"},
      {"a named pipe", {{K::pipe, "NODE.MSG", ""}}, 75, "NODE.MSG|"},
      {"a device and a link",
       {{K::device, "NODE.MSG", ""}, {K::link, "node.msg", "outside"}},
       75,
       "NODE.MSG| node.msg@"},
  };
  enum class Op { create, append };
  for (const Op op : {Op::create, Op::append}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(op == Op::create ? "create: " : "append: ") + c.what);
      const std::string sub = (op == Op::create ? "c" : "a") + std::to_string(i);
      fs::create_directories(base / sub);
      std::ofstream(base / sub / "outside") << "outside";
      if (!lay(base / sub, c.entries)) {
        GTEST_LOG_(WARNING) << "case skipped: this machine will not make its pipe or device";
        continue;
      }
      std::unique_ptr<OutputFile> out;
      const std::string path = sub + "\\NODE.MSG";
      const FileError e =
          op == Op::create ? files->create_output(path, out) : files->append_output(path, out);
      EXPECT_EQ(e, c.error);
      if (e == kNoError) {
        ASSERT_EQ(out->write("new"), kNoError);
        ASSERT_EQ(out->close(), kNoError);
        const bool appended = op == Op::append && c.appended_to;
        EXPECT_EQ(tp.read_file("base/" + sub + "/NODE.MSG"), appended ? "oldnew" : "new");
      }
      EXPECT_EQ(tp.read_file("base/" + sub + "/outside"), "outside");
      fs::remove(base / sub / "outside");
      std::string left = kinds_in(base / sub);
      if (!left.empty()) left.pop_back();
      // Directory order is the file system's: compare sorted words.
      auto words = [](const std::string& text) {
        std::vector<std::string> w;
        std::istringstream in(text);
        for (std::string word; in >> word;) w.push_back(word);
        std::sort(w.begin(), w.end());
        return w;
      };
      EXPECT_EQ(words(left), words(c.left));
    }
  }
}

// The log is appended to while it is a plain file of the user's, and made afresh
// when anything else has its name.
TEST_F(HostFilesTest, AppendKeepsAnOwnPlainFileAndNothingElse) {
  tp.write_file("base/TARNLINK.LOG", "earlier ");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->append_output("tarnlink.log", out), kNoError);
  ASSERT_EQ(out->write("later"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_EQ(tp.read_file("base/TARNLINK.LOG"), "earlier later");

  int fd = -1;
  ASSERT_EQ(open_append_descriptor(base.string(), "TARNLINK.LOG", fd), kNoError);
  ::close(fd);
  if (::chown((base / "TARNLINK.LOG").c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "cannot give the log to another user here";
  }
  ASSERT_EQ(files->append_output("TARNLINK.LOG", out), kNoError);
  ASSERT_EQ(out->write("mine"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_EQ(tp.read_file("base/TARNLINK.LOG"), "mine");
}

// A replacement is renamed over a link, never written through it; a pipe or device
// in its place is refused.
TEST_F(HostFilesTest, ReplacementTakesTheLinksPlaceNotItsTarget) {
  tp.write_file("outside", "outside");
  fs::create_symlink(tp.dir / "outside", base / "host.cfg");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(files->replace_output("HOST.CFG", out), kNoError);
  ASSERT_EQ(out->write("setup"), kNoError);
  ASSERT_EQ(out->close(), kNoError);
  EXPECT_FALSE(fs::is_symlink(base / "host.cfg"));
  EXPECT_EQ(tp.read_file("base/host.cfg"), "setup");
  EXPECT_EQ(tp.read_file("outside"), "outside");

  ASSERT_EQ(::mkfifo((base / "HOST.DUP").c_str(), 0600), 0);
  EXPECT_EQ(files->replace_output("host.dup", out), 75);
  EXPECT_TRUE(fs::is_fifo(base / "HOST.DUP"));
}

// Only regular files are read, through a link too; only files and links are removed.
TEST_F(HostFilesTest, ReadsAndRemovesOnlyFilesAndLinks) {
  tp.write_file("outside", "outside");
  fs::create_symlink(tp.dir / "outside", base / "linked.dat");
  fs::create_symlink("/dev/zero", base / "HOST.DUP");
  ASSERT_EQ(::mkfifo((base / "PIPE.DAT").c_str(), 0600), 0);
  fs::create_directory(base / "DIR.DAT");
  EXPECT_EQ(read("LINKED.DAT"), "outside");
  std::unique_ptr<InputFile> in;
  for (const char* name : {"HOST.DUP", "PIPE.DAT", "DIR.DAT"}) {
    EXPECT_EQ(files->open_input(name, in), 75) << name;
  }
  EXPECT_EQ(files->remove("linked.dat"), kNoError);
  EXPECT_EQ(tp.read_file("outside"), "outside");
  EXPECT_EQ(files->remove("pipe.dat"), 75);
  EXPECT_EQ(files->remove("dir.dat"), 75);
  EXPECT_TRUE(fs::is_fifo(base / "PIPE.DAT"));
  EXPECT_TRUE(fs::is_directory(base / "DIR.DAT"));
}

// A control byte in a path or in the drive variable it names is no file name: a NUL
// would end the name early and reach another file.
TEST_F(HostFilesTest, ControlBytesInAPathAreRefused) {
  tp.write_file("base/DEMO.CFG", "setup");
  ::setenv("TARNLINK_DRIVE_Q", (drive.string() + "\x1b").c_str(), 1);
  const std::vector<std::string> bad = {std::string("DEMO.CFG\0\\TARNLINK.BUF", 22),
                                        "A\x01"
                                        "B.MSG",
                                        "QWK\\\x1F",
                                        "\x7F",
                                        "QWK\tX\\HOST.QWK",
                                        "Q:\\HOST.QWK"};
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    std::unique_ptr<OutputFile> out;
    std::unique_ptr<InputFile> in;
    std::string host;
    EXPECT_EQ(files->create_output(path, out), kErrBadFileName);
    EXPECT_EQ(files->replace_output(path, out), kErrBadFileName);
    EXPECT_EQ(files->append_output(path, out), kErrBadFileName);
    EXPECT_EQ(files->open_input(path, in), kErrBadFileName);
    EXPECT_EQ(files->remove(path), kErrBadFileName);
    EXPECT_EQ(files->host_path(path, host), kErrBadFileName);
  }
  EXPECT_EQ(tp.read_file("base/DEMO.CFG"), "setup");
  std::unique_ptr<OutputFile> out;
  EXPECT_EQ(files->create_output("\x82T\xE9.MSG", out), kNoError);  // CP437 letters
}

// Only the program's own temporary names, and only those no live writer holds locked,
// whatever process id they carry: this process's own (a run as pid 1 in a container
// meets its own pid in every leftover), one that looks alive, one that looks gone.
TEST_F(HostFilesTest, RemovesTheTemporaryFilesNoWriterHolds) {
  const std::string dead = std::to_string(test::ended_process_id());
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::pair<std::string, bool>> cases = {
      {"HOST.DUP.tmp" + dead + "-0", true},
      {"NODE.REP.tmp" + dead + "-12.zip", true},
      {"MESSAGES.DAT.tmp" + dead + "-3", true},
      {"HOST.DUP.tmp" + alive + "-0", true},
      {"NODE.REP.tmp1-0.zip", true},
      {"NODE.REP.20261224-101010", false},
      {"NODE.REP.tmp" + dead, false},
      {"NODE.REP.tmp" + dead + "-", false},
      {"NODE.REP.tmp" + dead + "-1.bak", false},
      {"NODE.REP.tmpx" + dead + "-1", false},
      {".tmp" + dead + "-1", false},
      {"notes.txt", false},
      {"host.cfg.tmp" + dead + "-7", true},
      {"TARNLINK.DAT.tmp" + dead + "-2", true},
      // Names no run of the program makes, however much they look like its own.
      {"ledger.ods.tmp" + dead + "-1", false},
      {"photo.tmp" + dead + "-0", false},
      {"NODE.REP.txt.tmp" + dead + "-1", false},
  };
  for (const auto& [name, removed] : cases) tp.write_file("base/Rep/" + name, "x");
  fs::create_directory(base / "Rep" / ("SUB.DUP.tmp" + dead + "-1"));
  fs::create_symlink(tp.dir / "outside", base / "Rep" / ("LINK.DUP.tmp" + dead + "-2"));
  tp.write_file("outside", "outside");
  // Held by live writers, one with a pid that looks gone (another pid namespace).
  std::vector<int> held;
  for (const std::string& name : {"HELD.DUP.tmp" + dead + "-1", "HELD.MSG.tmp" + alive + "-2"}) {
    tp.write_file("base/Rep/" + name, "being written");
    held.push_back(::open((base / "Rep" / name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
  }

  EXPECT_EQ(files->remove_stale_temporaries("rep\\"), kNoError);
  for (const auto& [name, removed] : cases) {
    EXPECT_EQ(tp.exists("base/Rep/" + name), !removed) << name;
  }
  EXPECT_TRUE(tp.exists("base/Rep/HELD.DUP.tmp" + dead + "-1"));
  EXPECT_TRUE(tp.exists("base/Rep/HELD.MSG.tmp" + alive + "-2"));
  for (const int fd : held) ::close(fd);
  EXPECT_TRUE(fs::is_directory(base / "Rep" / ("SUB.DUP.tmp" + dead + "-1")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / "Rep" / ("LINK.DUP.tmp" + dead + "-2"))));
  EXPECT_EQ(tp.read_file("outside"), "outside");
  EXPECT_EQ(files->remove_stale_temporaries(""), kNoError);
  EXPECT_EQ(files->remove_stale_temporaries("\\NOPE\\"), kErrPathNotFound);
}

// A file being written under its temporary name is this run's own, and a sweep in the
// middle of it (another run's, or this one's) leaves it to be put in place.
TEST_F(HostFilesTest, ASweepLeavesTheFilesBeingWritten) {
  Placement placement;
  std::unique_ptr<OutputFile> placed;
  std::unique_ptr<OutputFile> replaced;
  ASSERT_EQ(files->place_output("NODE.REP", placement, placed), kNoError);
  ASSERT_EQ(files->replace_output("HOST.DUP", replaced), kNoError);
  ASSERT_EQ(placed->write("the packet"), kNoError);
  ASSERT_EQ(replaced->write("the keys"), kNoError);
  EXPECT_EQ(files->remove_stale_temporaries(""), kNoError);
  EXPECT_EQ(placed->close(), kNoError);
  EXPECT_EQ(files->remove_stale_temporaries(""), kNoError);
  EXPECT_EQ(replaced->close(), kNoError);
  EXPECT_EQ(tp.read_file("base/NODE.REP"), "the packet");
  EXPECT_EQ(tp.read_file("base/HOST.DUP"), "the keys");
}

// With no descriptor left every kind of open says so, as "Too many files".
TEST_F(HostFilesTest, NoDescriptorLeftIsTooManyFiles) {
  if (test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  rlimit old{};
  ::getrlimit(RLIMIT_NOFILE, &old);
  const int next = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(next, 0);
  ::close(next);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::unique_ptr<InputFile> in;
  std::unique_ptr<OutputFile> out;
  std::unique_ptr<FileLock> lock;
  const FileError opened = files->open_input("TARNLINK.DAT", in);
  const FileError created = files->create_output("NODE.MSG", out);
  const FileError appended = files->append_output("TARNLINK.LOG", out);
  const FileError replaced = files->replace_output("TARNLINK.DAT", out);
  const FileError locked = files->lock("TARNLINK.DAT", lock);
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(opened, kErrTooManyFiles);
  EXPECT_EQ(created, kErrTooManyFiles);
  EXPECT_EQ(appended, kErrTooManyFiles);
  EXPECT_EQ(replaced, kErrTooManyFiles);
  EXPECT_EQ(locked, kErrTooManyFiles);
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
  // Every name made from an id, temporary ones included, must still fit a file name.
  EXPECT_TRUE(is_safe_file_id(std::string(200, 'A')));
  EXPECT_FALSE(is_safe_file_id(std::string(201, 'A')));
}

TEST(FileErrors, ErrnoMapsOntoTheErrorTable) {
  const std::vector<std::pair<int, FileError>> cases = {
      {ENOENT, 53},  {ENOSPC, 61},    {EDQUOT, 61}, {EACCES, 70},       {EPERM, 70},  {EROFS, 70},
      {EMFILE, 67},  {ENFILE, 67},    {EIO, 57},    {ENAMETOOLONG, 64}, {EEXIST, 58}, {ENOTDIR, 76},
      {0, kNoError}, {EFBIG, 61},     {ELOOP, 76},  {EISDIR, 75},       {EBUSY, 75},  {EXDEV, 75},
      {ENOMEM, 7},   {ETIMEDOUT, 24}, {EBADF, 52},  {ENXIO, 57},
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
