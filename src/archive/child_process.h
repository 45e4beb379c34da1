#pragma once

#include <cstdint>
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
  // Bounds of a child that reads untrusted input (0 = none): it is stopped when its
  // captured output stays silent for idle_limit_ms, and the kernel ends it past
  // cpu_limit_s seconds of CPU time or when it writes past file_size_limit bytes of
  // any file (so its standard error had better not be a growing log).
  int idle_limit_ms = 0;
  uint64_t cpu_limit_s = 0;
  uint64_t file_size_limit = 0;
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
// The child's captured output stayed silent for its idle limit and it was stopped.
inline constexpr int kChildStalled = -2;

// True when a bounded child's status says it was stopped at its bounds: silent too
// long, or ended by the kernel for its CPU time.
bool stopped_at_bounds(int status);

// Runs argv[0] (looked up on PATH when it holds no "/") with argv as its arguments
// and returns its exit status, 128 + N when signal N ended it, or kChildNotStarted
// with start_errno set, or kChildStalled. A signal to the program kills the child and ends the
// program.
int run_child(const std::vector<std::string>& argv, const ChildSetup& setup,
              const OutputSink& on_output, int& start_errno);

}  // namespace tl
