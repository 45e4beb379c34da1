// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXCPU end the program with status 128 + N:
// mid-conversion with nothing half-made left behind, while an archiver hangs, and on
// a terminal, which is left as it was found. A run afterwards works. Stopped on a
// terminal (Ctrl-Z), the program gives the terminal back and takes it again on SIGCONT.

#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>
#include <regex>

#include "reliability.h"

namespace tl::reliability {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::string kOldDupes = " 1 Dupes\r\nHOST\r\nAN OLD KEY 1 2 3\r\n";

void lay_out_conversion(const fs::path& dir, const std::string& packet) {
  lay_out_run(dir, setup_file(/*dupe_checking=*/1));
  write_bytes(dir / "HOST.DUP", kOldDupes);
  write_bytes(dir / "qwk" / "HOST.QWK", packet);
}

// Every file in the tree, temporary names included.
std::vector<std::string> all_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names without the copies of name that a run set aside ("NAME.YYYYMMDD-HHMMSS").
std::vector<std::string> without_set_aside(std::vector<std::string> names,
                                           const std::string& name) {
  static const std::regex kStamp(R"(\.\d{8}-\d{6}(-\d+)?)");
  std::erase_if(names, [&](const std::string& n) {
    return n.rfind(name, 0) == 0 && std::regex_match(n.substr(name.size()), kStamp);
  });
  return names;
}

class Signalled : public testing::TestWithParam<int> {};

TEST_P(Signalled, MidConversionEndsWithNothingHalfMade) {
  if (!have_unzip())
    GTEST_SKIP() << "Info-ZIP unzip, which reads the reply back, is not in /usr/bin";
  const int signal_number = GetParam();
  const std::string packet = qwk_packet(message_file(6000));

  TempDir ref;
  lay_out_conversion(ref.path, packet);
  const auto start = Clock::now();
  {
    Child child;
    start_binary(child, ref.path, {"HOST", "I"});
    ASSERT_EQ(child.wait(), 0);
  }
  const double whole = seconds_since(start);
  const std::vector<std::string> after_whole_run = all_files(ref.path);
  const std::optional<std::string> whole_reply = packed_reply(ref.path / "rep" / "NODE.REP");
  ASSERT_TRUE(whole_reply.has_value());

  // Several moments: while unpacking, converting, packing.
  for (double fraction : {0.1, 0.4, 0.7, 0.9}) {
    SCOPED_TRACE("at " + std::to_string(fraction));
    TempDir run;
    lay_out_conversion(run.path, packet);
    Child child;
    start_binary(child, run.path, {"HOST", "I"});
    sleep_seconds(whole * fraction);
    ::kill(child.pid, signal_number);
    const int status = child.wait();
    if (status == 0) continue;  // it had finished
    EXPECT_EQ(status, kStatusSignalBase + signal_number);

    for (const std::string& name : all_files(run.path)) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    }
    if (fs::exists(run.path / "rep" / "NODE.REP")) {
      EXPECT_EQ(packed_reply(run.path / "rep" / "NODE.REP"), whole_reply) << "a half-made packet";
    }
    const std::string dupes = read_bytes(run.path / "HOST.DUP");
    EXPECT_TRUE(dupes == kOldDupes || dupes == read_bytes(ref.path / "HOST.DUP"));
    EXPECT_TRUE(read_bytes(run.path / "qwk" / "HOST.QWK") == packet) << "the packet was changed";

    if (dupes != kOldDupes) continue;  // the work was done before the signal came
    const bool packed = fs::exists(run.path / "rep" / "NODE.REP");
    Child again;
    start_binary(again, run.path, {"HOST", "I"});
    EXPECT_EQ(again.wait(), 0) << "a run after the signal failed";
    // A packet made before the signal came is set aside, never deleted, when the next
    // run makes it again.
    std::vector<std::string> files = without_set_aside(all_files(run.path), "NODE.MSG");
    if (packed) files = without_set_aside(files, "rep/NODE.REP");
    EXPECT_EQ(files, after_whole_run);
    EXPECT_EQ(read_bytes(run.path / "HOST.DUP"), read_bytes(ref.path / "HOST.DUP"));
  }
}

// Starts a run whose unzipper never ends, on a packet of an older method it is
// handed; returns the unzipper's process id, or -1 when it never started.
pid_t start_with_hanging_unzip(const TempDir& run, Child& child) {
  constexpr uint16_t kDeflate64 = 9;
  lay_out_conversion(
      run.path, zip_archive({{"MESSAGES.DAT", "deflate64 data", /*symlink=*/false, kDeflate64}}));
  const fs::path bin = run.path / "bin";
  write_bytes(bin / "unzip", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 60\n");
  fs::permissions(bin / "unzip", fs::perms::owner_all);
  start_binary(child, run.path, {"HOST", "I"}, {"PATH=" + bin.string() + ":/usr/bin:/bin"});
  const auto start = Clock::now();
  while (!fs::exists(bin / "unzip.pid") && seconds_since(start) < 20) sleep_seconds(0.02);
  if (!fs::exists(bin / "unzip.pid")) return -1;
  sleep_seconds(0.1);
  return std::stoi(read_bytes(bin / "unzip.pid"));
}

// The signal still ends the run at once, and the archiver with it.
TEST_P(Signalled, WhileAnArchiverHangsEndsTheRun) {
  const int signal_number = GetParam();
  TempDir run;
  Child child;
  const pid_t archiver = start_with_hanging_unzip(run, child);
  ASSERT_GT(archiver, 0) << "the unzipper never started";

  const auto signalled = Clock::now();
  ::kill(child.pid, signal_number);
  // Waits at most 20 s, then says so instead of hanging.
  while (seconds_since(signalled) < 20) {
    int status = 0;
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
      child.pid = -1;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStatusSignalBase + signal_number)
          << "status " << status;
      break;
    }
    sleep_seconds(0.02);
  }
  EXPECT_EQ(child.pid, -1) << "the run did not end within 20 s of the signal";
  EXPECT_LT(seconds_since(signalled), 5.0);
  const bool archiver_left = ::kill(archiver, 0) == 0;
  ::kill(archiver, SIGKILL);
  EXPECT_FALSE(archiver_left) << "the archiver was left running";
  // Past its packet test, the run still leaves its summary line.
  const std::string ending =
      " rep none (failed: ended by signal " + std::to_string(signal_number) + ")\r\n";
  const std::string log = read_bytes(run.path / "TARNLINK.LOG");
  const size_t last_line = log.size() < 3 ? 0 : log.rfind('\n', log.size() - 3) + 1;
  EXPECT_EQ(log.compare(last_line, 26, "TARNLINK summary: HOST I 2"), 0) << log;
  EXPECT_TRUE(log.ends_with(ending)) << log;
}

// Killed outright, the program cannot stop its archiver: the archiver dies with it.
TEST(Killed, WhileAnArchiverHangsTakesTheArchiverAlong) {
  TempDir run;
  Child child;
  const pid_t archiver = start_with_hanging_unzip(run, child);
  ASSERT_GT(archiver, 0) << "the unzipper never started";
  ::kill(child.pid, SIGKILL);
  EXPECT_EQ(child.wait(), kStatusSignalBase + SIGKILL);
  const auto killed = Clock::now();
  // Not our child, so it may linger as a zombie until its new parent reaps it.
  const auto running = [&] {
    const std::string stat = fs::exists("/proc/" + std::to_string(archiver) + "/stat")
                                 ? read_bytes("/proc/" + std::to_string(archiver) + "/stat")
                                 : "";
    const size_t state = stat.rfind(") ");
    return state != std::string::npos && stat[state + 2] != 'Z';
  };
  while (running() && seconds_since(killed) < 5) sleep_seconds(0.02);
  const bool archiver_left = running();
  ::kill(archiver, SIGKILL);
  EXPECT_FALSE(archiver_left) << "the archiver outlived the program";
}

// A file size limit (ulimit -f) met anywhere in the run is a full disk: reported as
// one, with the cleanup done, never the end by SIGXFSZ that leaves temporary files.
TEST(FileSizeLimit, EndsTheRunAsAFullDiskWithTheCleanupDone) {
  const std::string packet = qwk_packet(message_file(2000));
  for (const int blocks : {8, 64, 512, 1200, 1600}) {
    SCOPED_TRACE("ulimit -f " + std::to_string(blocks));
    TempDir run;
    lay_out_conversion(run.path, packet);
    const test::BinaryResult result = test::run_binary_through(
        {"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\""},
        run.path, {"HOST", "I"}, "", {});
    if (result.status == 0) continue;  // the limit was never met
    EXPECT_EQ(result.status, kStatusFailed) << result.out;
    EXPECT_TRUE(result.out.find("Disk Full") != std::string::npos ||
                result.out.find("disk full") != std::string::npos)
        << result.out;
    for (const std::string& name : all_files(run.path)) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
      EXPECT_EQ(name.find(".BUF"), std::string::npos) << "left behind: " << name;
    }
    EXPECT_EQ(read_bytes(run.path / "HOST.DUP"), kOldDupes);
    EXPECT_EQ(read_bytes(run.path / "qwk" / "HOST.QWK"), packet);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Signalled,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// On a terminal: the setup screen waits for a key when the signal comes; the
// terminal's modes afterwards are those it had before.
TEST(SignalledOnATerminal, LeavesTheTerminalAsItWas) {
  if (!have_terminals()) GTEST_SKIP() << "no pseudo-terminals on this machine";
  if (!have_xterm_terminfo()) GTEST_SKIP() << "no terminfo entry for xterm";
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    TempDir run;
    lay_out_run(run.path);
    TerminalChild child;
    child.start(run.path, {"-HOST"}, "xterm");
    termios before{};
    ASSERT_EQ(::tcgetattr(child.slave, &before), 0);
    child.drain_until(15, [&] { return child.shown.find("Host Tag") != std::string::npos; });
    termios during{};
    ::tcgetattr(child.slave, &during);
    EXPECT_FALSE(during.c_lflag & ICANON) << "the screen never took the terminal over";

    ::kill(child.pid, signal_number);
    EXPECT_EQ(child.wait_for_end(10), kStatusSignalBase + signal_number);

    termios after{};
    ASSERT_EQ(::tcgetattr(child.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // The alternate screen, if it was entered, has been left.
    const size_t entered = child.shown.rfind("\x1b[?1049h");
    if (entered != std::string::npos) {
      EXPECT_NE(child.shown.find("\x1b[?1049l", entered), std::string::npos);
    }
    EXPECT_EQ(read_bytes(run.path / "HOST.CFG"), setup_file());
  }
}

// The program as a shell starts a job: in a process group of its own in the
// terminal's foreground, under a session leader that waits for it (so Ctrl-Z can
// stop it: a group with no such parent is never stopped by it). pid is the leader,
// which ends with the program's status; job is the program.
struct JobOnATerminal : TerminalChild {
  pid_t job = -1;

  void start_job(const fs::path& dir, const std::vector<std::string>& args) {
    open_terminal();
    int report[2];
    int go[2];
    if (::pipe(report) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe failed");
    pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      const pid_t program = ::fork();
      if (program == 0) {
        ::setpgid(0, 0);
        char byte;
        if (::read(go[0], &byte, 1) != 1) ::_exit(125);  // in the foreground first
        exec_on_terminal(dir, args, "xterm");
      }
      ::setpgid(program, program);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(slave, program);
      if (::write(report[1], &program, sizeof program) != sizeof program) ::_exit(125);
      if (::write(go[1], "g", 1) != 1) ::_exit(125);
      int status = 0;
      while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kStatusSignalBase + WTERMSIG(status));
    }
    ::close(go[0]);
    ::close(go[1]);
    ::close(report[1]);
    if (::read(report[0], &job, sizeof job) != sizeof job) throw std::runtime_error("no job");
    ::close(report[0]);
  }

  // The job's state letter from /proc ('T' when stopped), read while the screen is drained.
  char state_after(double seconds, char wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char state = '?';
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size()) state = line[paren + 2];
      if (state == wanted) break;
      drain(0.02);
    }
    return state;
  }

  termios modes() const {
    termios now{};
    ::tcgetattr(slave, &now);
    return now;
  }
};

// Ctrl-Z: the terminal is given back as it was found before the program stops,
// and on SIGCONT the program takes it again and draws its screen anew.
TEST(SignalledOnATerminal, StoppedGivesTheTerminalBackAndRedrawsOnContinue) {
  if (!have_terminals()) GTEST_SKIP() << "no pseudo-terminals on this machine";
  if (!have_xterm_terminfo()) GTEST_SKIP() << "no terminfo entry for xterm";
  if (::access("/proc/self/stat", R_OK) != 0) GTEST_SKIP() << "no /proc to see a stop in";
  TempDir run;
  lay_out_run(run.path);
  JobOnATerminal child;
  child.start_job(run.path, {"-HOST"});
  const termios before = child.modes();
  ASSERT_TRUE(child.drain_until(15, [&] {
    return !(child.modes().c_lflag & ICANON) && child.shown.find("Host Tag") != std::string::npos;
  })) << "the screen never took the terminal over";

  child.type("\x1a");  // Ctrl-Z
  ASSERT_EQ(child.state_after(10, 'T'), 'T') << "Ctrl-Z did not stop the program";
  const size_t entered = child.shown.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  // What it wrote just before it stopped.
  child.drain_until(5,
                    [&] { return child.shown.find("\x1b[?1049l", entered) != std::string::npos; });
  const termios stopped = child.modes();
  EXPECT_EQ(stopped.c_lflag, before.c_lflag);
  EXPECT_EQ(stopped.c_iflag, before.c_iflag);
  EXPECT_EQ(stopped.c_oflag, before.c_oflag);
  EXPECT_NE(child.shown.find("\x1b[?1049l", entered), std::string::npos)
      << "the alternate screen was not left";

  const size_t shown_before = child.shown.size();
  ::kill(child.job, SIGCONT);
  child.state_after(2, 'S');
  child.drain_until(10, [&] {
    return !(child.modes().c_lflag & ICANON) &&
           child.shown.find("Host Tag", shown_before) != std::string::npos;
  });
  EXPECT_FALSE(child.modes().c_lflag & ICANON) << "the terminal was not taken again";
  EXPECT_NE(child.shown.find("Host Tag", shown_before), std::string::npos)
      << "the screen was not drawn again";

  ::kill(child.job, SIGTERM);
  EXPECT_EQ(child.wait_for_end(10), kStatusSignalBase + SIGTERM);
  EXPECT_EQ(child.modes().c_lflag, before.c_lflag);
  EXPECT_EQ(read_bytes(run.path / "HOST.CFG"), setup_file());
}

}  // namespace
}  // namespace tl::reliability
