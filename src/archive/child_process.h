#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// How a child of the command interpreter is started. It always runs in a session
// of its own (no controlling terminal) with standard input from /dev/null.
struct ChildSetup {
  std::string dir;       // working directory ("" = the program's own)
  int output_fd = -1;    // standard output and error (-1 = /dev/null)
  int archive_fd = -1;   // when >= 0, handed to the child as descriptor 3
  bool capture = false;  // standard output goes to on_output instead
  // Bounds of a captured child (0 = none): stopped when its standard output stays
  // silent this long, and its CPU time limited (RLIMIT_CPU) to cpu_seconds.
  int idle_milliseconds = 0;
  int cpu_seconds = 0;
};

// How long an unpacking child may take: stopped when it writes nothing for
// idle_milliseconds, or when its CPU time passes cpu_base_seconds plus
// cpu_seconds_per_mib for each MiB the member is declared to hold. Only tests
// shorten them.
struct UnpackerBounds {
  int idle_milliseconds = 30000;
  int cpu_base_seconds = 10;
  int cpu_seconds_per_mib = 1;
};

// Called with each piece of a captured standard output; returning false stops
// the child.
using OutputSink = std::function<bool(std::string_view)>;

// A descriptor closed when its holder goes, also when a signal unwinds.
struct UniqueFd {
  int fd = -1;
  explicit UniqueFd(int f = -1) : fd(f) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  void reset();
  // Hands the descriptor over; the holder no longer closes it.
  int release();
};

inline constexpr int kChildNotStarted = -1;
// The child was stopped at one of its bounds: silent too long, or out of CPU time.
inline constexpr int kChildStalled = -2;

// Runs argv[0] (looked up on PATH when it holds no "/") with argv as its arguments
// and returns its exit status, 128 + N when signal N ended it, kChildStalled when a
// bound stopped it, or kChildNotStarted with start_errno set. A signal to the program kills the
// child and ends the program.
int run_child(const std::vector<std::string>& argv, const ChildSetup& setup,
              const OutputSink& on_output, int& start_errno);

}  // namespace tl
