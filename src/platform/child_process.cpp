/*
 * Runs a program in a session of its own, hands its standard output to a callback if asked, and
 * returns its exit status. run_child opens the descriptors and forks; exec_child does the child's
 * half and reports a failed start through a close-on-exec pipe. Both the output loop and the final
 * wait look for a pending signal, and stop the child before the program itself ends.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/signals.h"

namespace tl {

namespace {

// Owns one descriptor, -1 for none. It cannot be copied, as two owners would close the same number
// twice.
struct UniqueFd {
  int fd = -1;
  UniqueFd() = default;
  explicit UniqueFd(int f) : fd(f) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

void sleep_ms(long ms) {
  // The nanosecond field must stay below one second, so ms must be under 1000.
  const timespec pause{0, ms * 1000000L};
  ::nanosleep(&pause, nullptr);
}

// Follows the shell's convention: exit 3 gives 3, and death by SIGKILL (9) gives 137.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

// Asks the child's session to stop, then makes sure, and reaps it.
void stop_child(pid_t pid) {
  ::kill(-pid, SIGTERM);
  int wait_status = 0;
  // The child has about a second, 100 tries 10 ms apart, to go before SIGKILL. The negative pid
  // addresses its process group, which setsid in exec_child gave the child's own number.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, &wait_status, WNOHANG) == pid) return;
    sleep_ms(10);
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
}

// The child is reaped before the program ends, so that it is not left running.
void end_if_signalled_stopping(pid_t pid) {
  if (pending_signal() != 0) {
    stop_child(pid);
    end_if_signalled();
  }
}

// In the forked child: only calls that are safe between fork and exec.
[[noreturn]] void exec_child(char* const* argv, const ChildSetup& setup, int null_in, int out_fd,
                             int capture_fd, int report_fd) {
  ::setsid();
  // Lift every source above the standard descriptors first, so one dup2 cannot
  // overwrite a source another still needs.
  const int in = ::fcntl(null_in, F_DUPFD_CLOEXEC, 10);
  const int out = ::fcntl(out_fd, F_DUPFD_CLOEXEC, 10);
  // Capture takes standard output alone; standard error still goes to out_fd.
  const int std_out = capture_fd >= 0 ? ::fcntl(capture_fd, F_DUPFD_CLOEXEC, 10) : out;
  const int archive = setup.archive_fd >= 0 ? ::fcntl(setup.archive_fd, F_DUPFD_CLOEXEC, 10) : -1;
  const int report = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 10);
  int failure = 0;
  // dup2 clears close-on-exec on its target, so 0 to 3 pass to the program while the lifted copies
  // close at the exec.
  if (in < 0 || out < 0 || std_out < 0 || report < 0 || (setup.archive_fd >= 0 && archive < 0) ||
      ::dup2(in, 0) < 0 || ::dup2(std_out, 1) < 0 || ::dup2(out, 2) < 0 ||
      (archive >= 0 && ::dup2(archive, 3) < 0)) {
    failure = errno;
  }
  // Blocked and ignored signals are inherited through exec, so both are put back to their defaults
  // for the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
  if (!failure && !setup.dir.empty() && ::chdir(setup.dir.c_str()) != 0) failure = errno;
  if (!failure) {
    ::execvp(argv[0], argv);
    failure = errno;
  }
  // Reached only when the setup or the exec failed, as a successful exec does not return.
  [[maybe_unused]] const ssize_t ignored = ::write(report, &failure, sizeof failure);
  ::_exit(127);
}

// Returns the exec's errno when the child never started, else 0.
int read_start_report(int fd) {
  int failure = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &failure, sizeof failure);
    if (n < 0 && errno == EINTR) continue;
    // A successful exec closes the write end, so the read finds end of file and the result is 0.
    return n == static_cast<ssize_t>(sizeof failure) ? failure : 0;
  }
}

// Hands the child's standard output to the sink until it ends or the sink refuses.
void pump_output(pid_t pid, int fd, const OutputSink& on_output) {
  char buffer[65536];
  for (;;) {
    end_if_signalled_stopping(pid);
    pollfd p{fd, POLLIN, 0};
    // The 50 ms limit brings the loop back to the signal check while the child is silent.
    const int ready = ::poll(&p, 1, 50);
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    // After a refusal the caller still reaps the child, whose status is 137 if the SIGKILL ended
    // it.
    if (!on_output(std::string_view(buffer, static_cast<size_t>(n)))) {
      ::kill(-pid, SIGKILL);
      return;
    }
  }
}

}  // namespace

int run_child(const std::vector<std::string>& argv, const ChildSetup& setup,
              const OutputSink& on_output, int& start_errno) {
  start_errno = 0;
  if (argv.empty()) {
    start_errno = ENOENT;
    return kChildNotStarted;
  }
  // args points into words, which must outlive the exec. Both are built before the fork because
  // allocating memory in the child is not safe.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd null_out(setup.output_fd >= 0 ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const int out_fd = setup.output_fd >= 0 ? setup.output_fd : null_out.fd;
  int capture_pipe[2] = {-1, -1};
  int report_pipe[2] = {-1, -1};
  if (null_in.fd < 0 || out_fd < 0 || (setup.capture && ::pipe2(capture_pipe, O_CLOEXEC) != 0) ||
      ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    start_errno = errno;
    return kChildNotStarted;
  }
  UniqueFd capture_read(capture_pipe[0]), capture_write(capture_pipe[1]);
  UniqueFd report_read(report_pipe[0]), report_write(report_pipe[1]);

  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(args.data(), setup, null_in.fd, out_fd, capture_write.fd, report_write.fd);
  }
  if (pid < 0) {
    start_errno = errno;
    return kChildNotStarted;
  }
  // While the parent held these write ends open, reading either pipe would not come to end of
  // file.
  capture_write.reset();
  report_write.reset();
  int wait_status = 0;
  // The child exits right after its report, so this wait is short and leaves no zombie.
  if (const int failure = read_start_report(report_read.fd)) {
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    start_errno = failure;
    return kChildNotStarted;
  }
  if (setup.capture) pump_output(pid, capture_read.fd, on_output);
  capture_read.reset();
  for (;;) {
    // Polled, not blocking, so that a pending signal is still acted on while the child runs.
    const pid_t r = ::waitpid(pid, &wait_status, WNOHANG);
    if (r == pid) return status_of(wait_status);
    if (r < 0 && errno != EINTR) return 1;
    end_if_signalled_stopping(pid);
    sleep_ms(5);
  }
}

}  // namespace tl
