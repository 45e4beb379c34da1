#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/program_end.h"
#include "support/test_platform.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

const std::string kPathsFile =
    "a\r\nb\r\nc\r\n\\QWK\\\r\n\\REP\\\r\n\\\r\nSysop\r\nh\r\nTAG\r\nj\r\nk\r\nNODE\r\n";

// Without a terminal the binary prints plain lines: no escape code ever.
TEST(HostPlatform, WithoutATerminalPrintsPlainLines) {
  test::TestPlatform tp;
  tp.write_file("TARNLINK.DAT", kPathsFile);
  const test::BinaryResult result = test::run_binary(tp.dir, {}, "", {"TERM=xterm"});
  EXPECT_EQ(result.status, kStatusSyntax) << result.out << result.err;
  EXPECT_NE(result.out.find("Command Line Syntax"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
}

// A signal while the program waits for a key ends it with 128 + N, leaving the
// paths file as it was and no temporary file behind.
TEST(HostPlatform, SignalEndsTheRunCleanly) {
  test::TestPlatform tp;
  tp.write_file("TARNLINK.DAT", kPathsFile);
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const std::string dir = tp.dir.string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(TARNLINK_BINARY, TARNLINK_BINARY, "-PATHS", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The first line of output shows the program is up and its handlers are in place.
  char c;
  ASSERT_EQ(::read(out[0], &c, 1), 1);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(in[1]);
  ::close(out[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kStatusSignalBase + SIGTERM);
  EXPECT_EQ(tp.read_file("TARNLINK.DAT"), kPathsFile);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tp.dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The lock file stays; nothing else of the run's.
  EXPECT_EQ(names, (std::vector<std::string>{"TARNLINK.DAT", "TARNLINK.LCK"}));
}

}  // namespace
}  // namespace tl
