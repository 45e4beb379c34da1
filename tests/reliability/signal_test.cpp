// SIGINT, SIGTERM and SIGHUP end the program with status 128 + N: mid-conversion with
// nothing half-made left behind, while an archiver hangs, and on a terminal, which
// is left as it was found. A run afterwards works.

#include <gtest/gtest.h>
#include <termios.h>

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
  if (!have_archivers()) GTEST_SKIP() << "Info-ZIP zip and unzip are not in /usr/bin";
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
    Child again;
    start_binary(again, run.path, {"HOST", "I"});
    EXPECT_EQ(again.wait(), 0) << "a run after the signal failed";
    // A reply message file the signal left half-made is set aside, never deleted.
    EXPECT_EQ(without_set_aside(all_files(run.path), "NODE.MSG"), after_whole_run);
    EXPECT_EQ(read_bytes(run.path / "HOST.DUP"), read_bytes(ref.path / "HOST.DUP"));
  }
}

// An unzipper that never ends: the signal still ends the run at once.
TEST_P(Signalled, WhileAnArchiverHangsEndsTheRun) {
  const int signal_number = GetParam();
  TempDir run;
  lay_out_conversion(run.path, "a packet");
  const fs::path bin = run.path / "bin";
  write_bytes(bin / "unzip", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 60\n");
  fs::permissions(bin / "unzip", fs::perms::owner_all);

  Child child;
  start_binary(child, run.path, {"HOST", "I"}, {"PATH=" + bin.string() + ":/usr/bin:/bin"});
  const auto start = Clock::now();
  while (!fs::exists(bin / "unzip.pid") && seconds_since(start) < 20) sleep_seconds(0.02);
  ASSERT_TRUE(fs::exists(bin / "unzip.pid")) << "the unzipper never started";
  sleep_seconds(0.1);
  const pid_t archiver = std::stoi(read_bytes(bin / "unzip.pid"));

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
}

INSTANTIATE_TEST_SUITE_P(Each, Signalled, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// On a terminal: the setup screen waits for a key when the signal comes; the
// terminal's modes afterwards are those it had before.
TEST(SignalledOnATerminal, LeavesTheTerminalAsItWas) {
  if (!have_terminals()) GTEST_SKIP() << "no pseudo-terminals on this machine";
  if (::access("/usr/share/terminfo/x/xterm", R_OK) != 0 &&
      ::access("/lib/terminfo/x/xterm", R_OK) != 0) {
    GTEST_SKIP() << "no terminfo entry for xterm";
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    TempDir run;
    lay_out_run(run.path);
    TerminalChild child;
    child.start(run.path, {"-HOST"}, "xterm");
    termios before{};
    ASSERT_EQ(::tcgetattr(child.slave, &before), 0);
    child.drain(1.5);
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

}  // namespace
}  // namespace tl::reliability
