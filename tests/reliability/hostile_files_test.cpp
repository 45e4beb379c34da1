// Files that are not what they seem: links and other spellings beside the files the
// program writes, devices where it reads, control bytes in paths, temporary files of
// killed runs, another user's files, no descriptor left.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "reliability.h"

namespace tl::reliability {
namespace {

constexpr uid_t kNobody = 65534;

// A program run in dir with standard input at its end and its output in a file;
// in_child runs in the child just before the program starts (to drop to another
// user, to lower a limit).
test::BinaryResult run_program(const fs::path& dir, std::vector<std::string> argv_text,
                               const std::function<bool()>& in_child) {
  TempDir out_dir;
  const fs::path out_path = out_dir.path / "out";
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Only the standard three reach the program, whatever the test runner left open.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (::chdir(dir.c_str()) != 0 || !in_child()) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  test::BinaryResult result;
  result.status = child.wait();
  result.out = read_bytes(out_path);
  return result;
}

test::BinaryResult run_with(const fs::path& dir, const std::vector<std::string>& args,
                            const std::function<bool()>& in_child) {
  std::vector<std::string> argv{TARNLINK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(dir, argv, in_child);
}

bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// A run directory another user can work in: every directory world-writable and
// sticky, as a shared /tmp is, so nobody removes another's files.
void share_with_everyone(const fs::path& dir) {
  ::chmod(dir.c_str(), 01777);
  for (const char* sub : {"qwk", "rep", "work"}) ::chmod((dir / sub).c_str(), 01777);
}

// A run directory with a packet of two messages and HOST's setup, and a packet of
// the new host NEW for setup mode.
void lay_out_conversion(const fs::path& dir) {
  lay_out_run(dir, setup_file(/*dupe_checking=*/0, /*windows=*/0));
  write_bytes(dir / "qwk" / "HOST.QWK", qwk_packet(message_file(2)));
  write_bytes(dir / "qwk" / "NEW.QWK",
              qwk_packet(message_file(1),
                         {{"CONTROL.DAT", crlf_lines({"B", "C", "P", "S", "", "", "U"})}}));
}

// The names in a REP packet.
std::string members_of(const fs::path& rep) {
  return run_program(rep.parent_path(), {"/usr/bin/unzip", "-Z1", rep.string()},
                     []() { return true; })
      .out;
}

// A link or another spelling beside the reply message file or the log is removed as
// itself; the file is made under the program's own name, and the REP holds NODE.MSG.
TEST(HostileFiles, LinksBesideTheReplyAndTheLogAreNeverWrittenThrough) {
  if (!have_unzip())
    GTEST_SKIP() << "Info-ZIP unzip, which reads the reply back, is not in /usr/bin";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"reply file and log in lower case",
       {{"node.msg", "victim"}, {"tarnlink.log", "victim"}},
       {"HOST", "I"}},
      {"the log by its own name", {{"TARNLINK.LOG", "victim"}}, {"HOST", "I"}},
      {"the log in setup mode", {{"TARNLINK.LOG", "victim"}, {"Tarnlink.Log", "victim"}}, {"-NEW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    lay_out_conversion(dir.path);
    write_bytes(dir.path / "NODE.MSG", "left by an earlier run");
    write_bytes(dir.path / "victim", "not the program's");
    for (const auto& [name, target] : c.links)
      fs::create_symlink(dir.path / target, dir.path / name);

    const test::BinaryResult result = test::run_binary(dir.path, c.args);

    EXPECT_EQ(read_bytes(dir.path / "victim"), "not the program's");
    for (const auto& [name, target] : c.links) {
      EXPECT_FALSE(fs::is_symlink(dir.path / name)) << name;
    }
    EXPECT_FALSE(read_bytes(dir.path / "TARNLINK.LOG").empty());
    if (c.args[0] == "HOST") {
      EXPECT_EQ(result.status, kStatusDone) << result.out;
      EXPECT_EQ(members_of(dir.path / "rep" / "NODE.REP"), "NODE.MSG\n");
      EXPECT_TRUE(packed_reply(dir.path / "rep" / "NODE.REP").has_value());
    }
  }
}

// Another user's links and files in a shared directory are neither written through
// nor taken over, and a file the user may not read is reported as such.
TEST(HostileFiles, AnotherUsersFilesAreLeftAlone) {
  if (!have_unzip())
    GTEST_SKIP() << "Info-ZIP unzip, which reads the reply back, is not in /usr/bin";
  {
    TempDir probe;
    if (const std::string why = test::second_user_unable(probe.path, false); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  struct Case {
    const char* what;
    const char* name;  // root's entry: a link to "victim", or a file of mode 666 (000)
    bool link;
    std::vector<std::string> args;
    int status;  // setup mode goes on without a log; a conversion cannot set NODE.MSG aside
    const char* shown = "";
  };
  const Case cases[] = {
      {"a link in the log's place", "tarnlink.log", true, {"-NEW"}, kStatusDone},
      {"another user's log", "TARNLINK.LOG", false, {"-NEW"}, kStatusDone},
      {"a link in the reply file's place", "node.msg", true, {"HOST", "I"}, kStatusFailed},
      {"another user's reply file", "NODE.MSG", false, {"HOST", "I"}, kStatusFailed},
      {"a setup the user may not read",
       "HOST.CFG",
       false,
       {"HOST", "I"},
       kStatusFailed,
       "70 Permission Denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    lay_out_conversion(dir.path);
    share_with_everyone(dir.path);
    write_bytes(dir.path / "victim", "root's own");
    ::chmod((dir.path / "victim").c_str(), 0666);
    const fs::path entry = dir.path / c.name;
    if (c.link) {
      fs::create_symlink(dir.path / "victim", entry);
    } else {
      fs::remove(entry);
      fs::copy_file(dir.path / "victim", entry);
      ::chmod(entry.c_str(), *c.shown ? 0 : 0666);
    }

    const test::BinaryResult result = run_with(dir.path, c.args, become_nobody);

    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_EQ(read_bytes(dir.path / "victim"), "root's own") << result.out;
    if (!c.link) {
      EXPECT_EQ(read_bytes(entry), "root's own");
    }
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
  }
}

// A device, even behind a link, is never read: /dev/zero would be read for ever.
TEST(HostileFiles, ADeviceInAReadFilesPlaceIsRefused) {
  // A duplicate file that exists but cannot be read stops the run, as the others do.
  for (const char* name : {"HOST.DUP", "TARNLINK.DAT", "HOST.CFG", "qwk/HOST.QWK"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    lay_out_run(dir.path, setup_file(/*dupe_checking=*/1));
    write_bytes(dir.path / "qwk" / "HOST.QWK", qwk_packet(message_file(2)));
    fs::remove(dir.path / name);
    fs::create_symlink("/dev/zero", dir.path / name);
    // Should the device be read after all, the run is stopped rather than the test.
    const test::BinaryResult result = run_with(dir.path, {"HOST", "I"}, []() {
      rlimit seconds{30, 30};
      return ::setrlimit(RLIMIT_CPU, &seconds) == 0;
    });

    EXPECT_EQ(result.status, kStatusFailed) << result.out;
    EXPECT_NE(result.out.find("Access error"), std::string::npos) << result.out;
  }
}

// A control byte in a path of the paths file or in a drive variable ends the run in
// failure before it touches a file, even a run that would write nothing to the work
// path; a NUL no longer cuts the name short.
TEST(HostileFiles, ControlBytesInAPathEndTheRunInFailure) {
  struct Case {
    const char* what;
    std::string qwk, rep, work, drive_q;
    bool no_messages = false;
  };
  const std::vector<Case> cases = {
      {"QWK path", "QWK\x01\\", "REP\\", "WORK\\", ""},
      {"REP path", "QWK\\", "REP\x1b\\", "WORK\\", ""},
      {"work path with a NUL", "QWK\\", "REP\\", std::string("DEMO.CFG\0\\", 10), ""},
      {"work path with DEL", "QWK\\", "REP\\", "WO\x7FRK\\", ""},
      {"work path, no message to write", "QWK\\", "REP\\", "WO\x01RK\\", "", true},
      {"drive variable", "Q:\\", "REP\\", "WORK\\", "qwk\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcess run;
    write_bytes(run.tp.dir / "TARNLINK.DAT",
                crlf_lines({"", "", "", c.qwk, c.rep, "Node Tag", "NODE", " 0 ", "THE USER", "", "",
                            c.work}));
    write_bytes(run.tp.dir / "DEMO.CFG", "a setup");
    if (c.no_messages) run.messages_dat = packet_header();
    if (!c.drive_q.empty()) ::setenv("TARNLINK_DRIVE_Q", (run.tp.dir / c.drive_q).c_str(), 1);

    const int status = run.run("HOST I");
    ::unsetenv("TARNLINK_DRIVE_Q");

    EXPECT_EQ(status, kStatusFailed) << run.transcript.text;
    EXPECT_TRUE(run.transcript.shows("BAD! Filename")) << run.transcript.text;
    EXPECT_TRUE(run.tp.commands.texts.empty()) << "an archiver ran";
    EXPECT_EQ(run.file("DEMO.CFG"), "a setup");
    EXPECT_FALSE(fs::exists(run.tp.dir / "NODE.MSG"));
    EXPECT_EQ(run.file("qwk/HOST.QWK"), "stands in for a packet");
  }
}

// Temporary files of runs that were killed are removed by the next conversion, in
// the run directory, the REP path and the work path; a run that finds no packet
// changes nothing.
TEST(HostileFiles, TheNextConversionRemovesWhatKilledRunsLeft) {
  const std::string dead = std::to_string(test::ended_process_id());
  const std::string alive = std::to_string(::getpid());
  InProcess run;
  const std::vector<std::string> stale = {"HOST.DUP.tmp" + dead + "-0",
                                          "rep/NODE.REP.tmp" + dead + "-4.zip",
                                          "work/TARNLINK.BUF.tmp" + dead + "-1"};
  for (const std::string& name : stale) write_bytes(run.tp.dir / name, "half");
  // A file a live writer holds stays, whatever pid its name carries.
  write_bytes(run.tp.dir / ("HOST.CFG.tmp" + alive + "-9"), "still being written");
  const int writer = ::open((run.tp.dir / ("HOST.CFG.tmp" + alive + "-9")).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  fs::rename(run.tp.dir / "qwk" / "HOST.QWK", run.tp.dir / "HOST.QWK");

  EXPECT_NE(run.run("HOST I"), kStatusDone);
  for (const std::string& name : stale) EXPECT_TRUE(fs::exists(run.tp.dir / name)) << name;

  fs::rename(run.tp.dir / "HOST.QWK", run.tp.dir / "qwk" / "HOST.QWK");
  EXPECT_EQ(run.run("HOST I"), kStatusDone) << run.transcript.text;
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(run.tp.dir / name)) << name;
  EXPECT_TRUE(fs::exists(run.tp.dir / ("HOST.CFG.tmp" + alive + "-9")));
  ::close(writer);
}

// The run lock is a file only its owner can open: another user who holds a lock on
// the run directory keeps no run out, and a lock file that is not the user's own
// stops the run, naming it.
TEST(HostileFiles, AnotherUserCannotHoldTheRunLock) {
  TempDir dir;
  lay_out_conversion(dir.path);
  share_with_everyone(dir.path);
  if (const std::string why = test::second_user_unable(dir.path, false); !why.empty())
    GTEST_SKIP() << why;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  Child holder;
  holder.pid = ::fork();
  if (holder.pid == 0) {
    const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    const char ok = become_nobody() && fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 'n';
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(ok, 'y') << "the other user could not lock the directory";
  const test::BinaryResult run = run_with(dir.path, {"-HOST"}, [] { return true; });
  ::kill(holder.pid, SIGKILL);
  holder.wait();
  EXPECT_EQ(run.status, kStatusDone) << run.out;

  const fs::path lock_file = dir.path / "TARNLINK.LCK";
  ASSERT_EQ(::chown(lock_file.c_str(), kNobody, kNobody), 0);
  const test::BinaryResult refused = run_with(dir.path, {"HOST", "I"}, [] { return true; });
  EXPECT_EQ(refused.status, kStatusFailed) << refused.out;
  EXPECT_NE(refused.out.find("The lock file is not a plain file of this user's own: " +
                             lock_file.string()),
            std::string::npos)
      << refused.out;
  EXPECT_FALSE(fs::exists(dir.path / "rep" / "NODE.REP"));
}

// Another user's packet in a case variant of the REP's name, in a shared REP path,
// cannot be set aside: the run stops naming it and its owner, and places no packet
// beside it that an importer could mistake for it, or it for the new one.
TEST(HostileFiles, AnotherUsersPacketInTheRepsPlaceIsNamedNotPlacedBeside) {
  TempDir dir;
  lay_out_conversion(dir.path);
  share_with_everyone(dir.path);
  if (const std::string why = test::second_user_unable(dir.path, false); !why.empty())
    GTEST_SKIP() << why;
  const fs::path foreign = dir.path / "rep" / "node.rep";
  write_bytes(foreign, "another user's packet");
  ::chmod(foreign.c_str(), 0644);

  const test::BinaryResult result = run_with(dir.path, {"HOST", "I"}, become_nobody);

  EXPECT_EQ(result.status, kStatusFailed) << result.out;
  EXPECT_NE(
      result.out.find(foreign.string() + " (owner root) is in the way and cannot be set aside"),
      std::string::npos)
      << result.out;
  EXPECT_EQ(entries(dir.path / "rep"), std::vector<std::string>{"node.rep"});
  EXPECT_EQ(read_bytes(foreign), "another user's packet");
  EXPECT_TRUE(fs::exists(dir.path / "NODE.MSG")) << "the converted mail is kept";
}

// As pid 1 of a container, a run meets its own pid in every leftover of the runs
// before it (pid 1 too): they are removed all the same, as no live run holds them.
TEST(HostileFiles, ARunAsPidOneRemovesTheLeftoversCarryingItsPid) {
  if (test::run_process({"unshare", "--pid", "--fork", "true"}, fs::current_path()).status != 0) {
    GTEST_SKIP() << "this machine does not let the test start a pid namespace";
  }
  TempDir dir;
  lay_out_conversion(dir.path);
  const std::vector<std::string> stale = {"HOST.CFG.tmp1-0", "rep/NODE.REP.tmp1-3.zip",
                                          "work/TARNLINK.BUF.tmp1-1"};
  for (const std::string& name : stale) write_bytes(dir.path / name, "half");

  const test::BinaryResult result =
      test::run_binary_through({"unshare", "--pid", "--fork"}, dir.path, {"HOST", "I"}, "", {});

  EXPECT_EQ(result.status, kStatusDone) << result.out;
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir.path / name)) << name;
}

// In a shared REP path, another user's temporary files cannot be removed: the sweep
// skips them and still removes the user's own leftovers.
TEST(HostileFiles, TheSweepGoesOnPastAnotherUsersTemporaries) {
  TempDir dir;
  lay_out_conversion(dir.path);
  share_with_everyone(dir.path);
  if (const std::string why = test::second_user_unable(dir.path, false); !why.empty())
    GTEST_SKIP() << why;
  const std::string dead = std::to_string(test::ended_process_id());
  std::vector<fs::path> foreign, own;
  for (int i = 0; i < 20; ++i) {
    foreign.push_back(dir.path / "rep" / ("OTHER.REP.tmp" + dead + "-" + std::to_string(i)));
    own.push_back(dir.path / "rep" / ("NODE.REP.tmp" + dead + "-" + std::to_string(i)));
    write_bytes(foreign.back(), "another user's");
    ::chmod(foreign.back().c_str(), 0644);
    write_bytes(own.back(), "a killed run's");
    ASSERT_EQ(::chown(own.back().c_str(), kNobody, kNobody), 0);
  }

  const test::BinaryResult result = run_with(dir.path, {"HOST", "I"}, become_nobody);

  EXPECT_EQ(result.status, kStatusDone) << result.out;
  for (const fs::path& p : foreign) EXPECT_TRUE(fs::exists(p)) << p;
  for (const fs::path& p : own) EXPECT_FALSE(fs::exists(p)) << p;
}

// With no descriptor left, the report says "Too many files", not that a file is missing.
TEST(HostileFiles, NoDescriptorLeftIsReportedAsTooManyFiles) {
  if (test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  TempDir dir;
  lay_out_conversion(dir.path);
  // One descriptor beyond the standard three: enough to load the program and read
  // one file at a time, not to hold two.
  const test::BinaryResult result = run_with(dir.path, {"HOST", "I"}, []() {
    rlimit four{4, 4};
    return ::setrlimit(RLIMIT_NOFILE, &four) == 0;
  });
  EXPECT_EQ(result.status, kStatusFailed);
  EXPECT_NE(result.out.find("67 Too many files"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tl::reliability
