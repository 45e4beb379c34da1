#include "archive/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/signals.h"

namespace tl {

void UniqueFd::reset() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int UniqueFd::release() {
  const int f = fd;
  fd = -1;
  return f;
}

namespace {

// The signals that end the program, held back between looking at them and waiting,
// so one that comes in between still wakes the wait.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU}) sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  // Waits until the descriptor is ready or a signal comes, or timeout_ms have passed
  // (-1 = no end); 0 when the time ran out.
  int wait(pollfd& fd, int timeout_ms = -1) const {
    if (timeout_ms < 0) return ::ppoll(&fd, 1, nullptr, &before_);
    const timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ::ppoll(&fd, 1, &limit, &before_);
  }

 private:
  sigset_t before_;
};

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

// Readable once the child has ended; -1 where the kernel has no process descriptors.
int open_pid_fd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Asks the child's session to stop, gives it a second, then makes sure, and reaps it.
void stop_child(pid_t pid, int pid_fd) {
  ::kill(-pid, SIGTERM);
  if (pid_fd >= 0) {
    pollfd p{pid_fd, POLLIN, 0};
    while (::poll(&p, 1, 1000) < 0 && errno == EINTR) {
    }
  }
  int wait_status = 0;
  if (::waitpid(pid, &wait_status, WNOHANG) == pid) return;
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
}

void end_if_signalled_stopping(pid_t pid, int pid_fd) {
  if (pending_signal() != 0) {
    stop_child(pid, pid_fd);
    end_if_signalled();
  }
}

// In the forked child: only calls that are safe between fork and exec.
[[noreturn]] void exec_child(char* const* argv, const ChildSetup& setup, int null_in, int out_fd,
                             int capture_fd, int report_fd, pid_t parent) {
  // The child dies with the program, however the program ends; a parent that ended
  // before this was set is no longer the parent.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  ::setsid();
  // Lift every source above the standard descriptors first, so one dup2 cannot
  // overwrite a source another still needs.
  const int in = ::fcntl(null_in, F_DUPFD_CLOEXEC, 10);
  const int out = ::fcntl(out_fd, F_DUPFD_CLOEXEC, 10);
  const int std_out = capture_fd >= 0 ? ::fcntl(capture_fd, F_DUPFD_CLOEXEC, 10) : out;
  const int archive = setup.archive_fd >= 0 ? ::fcntl(setup.archive_fd, F_DUPFD_CLOEXEC, 10) : -1;
  const int report = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 10);
  int failure = 0;
  if (in < 0 || out < 0 || std_out < 0 || report < 0 || (setup.archive_fd >= 0 && archive < 0) ||
      ::dup2(in, 0) < 0 || ::dup2(std_out, 1) < 0 || ::dup2(out, 2) < 0 ||
      (archive >= 0 && ::dup2(archive, 3) < 0)) {
    failure = errno;
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGXFSZ}) {
    ::signal(number, SIG_DFL);
  }
  const rlimit cpu{setup.cpu_limit_s, setup.cpu_limit_s};
  const rlimit file_size{setup.file_size_limit, setup.file_size_limit};
  if (!failure && ((setup.cpu_limit_s && ::setrlimit(RLIMIT_CPU, &cpu) != 0) ||
                   (setup.file_size_limit && ::setrlimit(RLIMIT_FSIZE, &file_size) != 0))) {
    failure = errno;
  }
  if (!failure && !setup.dir.empty() && ::chdir(setup.dir.c_str()) != 0) failure = errno;
  if (!failure) {
    ::execvp(argv[0], argv);
    failure = errno;
  }
  [[maybe_unused]] const ssize_t ignored = ::write(report, &failure, sizeof failure);
  ::_exit(127);
}

// Returns the exec's errno when the child never started, else 0.
int read_start_report(int fd) {
  int failure = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &failure, sizeof failure);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(sizeof failure) ? failure : 0;
  }
}

// Hands the child's standard output to the sink until it ends or the sink refuses;
// false when the child wrote nothing for its idle limit and was stopped.
bool pump_output(pid_t pid, int pid_fd, int fd, const ChildSetup& setup,
                 const OutputSink& on_output) {
  char buffer[65536];
  const int timeout = setup.idle_limit_ms > 0 ? setup.idle_limit_ms : -1;
  for (;;) {
    {
      const HeldSignals held;
      end_if_signalled_stopping(pid, pid_fd);
      pollfd p{fd, POLLIN, 0};
      const int ready = held.wait(p, timeout);
      if (ready == 0) {
        stop_child(pid, pid_fd);
        return false;
      }
      if (ready < 0) continue;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return true;
    if (!on_output(std::string_view(buffer, static_cast<size_t>(n)))) {
      ::kill(-pid, SIGKILL);
      return true;
    }
  }
}

// Waits for the child without polling; a signal to the program still ends it at once.
int wait_for_end(pid_t pid, int pid_fd) {
  int wait_status = 0;
  for (;;) {
    pid_t r = 0;
    if (pid_fd < 0) {
      // Without a process descriptor a signal interrupts the wait itself.
      end_if_signalled_stopping(pid, pid_fd);
      r = ::waitpid(pid, &wait_status, 0);
    } else {
      const HeldSignals held;
      end_if_signalled_stopping(pid, pid_fd);
      r = ::waitpid(pid, &wait_status, WNOHANG);
      if (r == 0) {
        pollfd p{pid_fd, POLLIN, 0};
        held.wait(p);
      }
    }
    if (r == pid) return status_of(wait_status);
    if (r < 0 && errno != EINTR) return 1;
  }
}

}  // namespace

bool stopped_at_bounds(int status) {
  return status == kChildStalled || status == 128 + SIGXCPU || status == 128 + SIGKILL;
}

int run_child(const std::vector<std::string>& argv, const ChildSetup& setup,
              const OutputSink& on_output, int& start_errno) {
  start_errno = 0;
  if (argv.empty()) {
    start_errno = ENOENT;
    return kChildNotStarted;
  }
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

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(args.data(), setup, null_in.fd, out_fd, capture_write.fd, report_write.fd, parent);
  }
  if (pid < 0) {
    start_errno = errno;
    return kChildNotStarted;
  }
  capture_write.reset();
  report_write.reset();
  int wait_status = 0;
  if (const int failure = read_start_report(report_read.fd)) {
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    start_errno = failure;
    return kChildNotStarted;
  }
  const UniqueFd pid_fd(open_pid_fd(pid));
  if (setup.capture && !pump_output(pid, pid_fd.fd, capture_read.fd, setup, on_output)) {
    return kChildStalled;
  }
  capture_read.reset();
  return wait_for_end(pid, pid_fd.fd);
}

}  // namespace tl
