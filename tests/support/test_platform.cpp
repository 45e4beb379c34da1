/*
 * Gives tests a platform with scripted keys and clock over a temporary directory, and runs the
 * real binary as a child process. Files and commands wrap the host's own versions: a call goes
 * through to the wrapped object unless the test has set a fault or a handler for it. Faults are
 * looked up when a file is opened and copied into its wrapper, which then decides at each call
 * whether the failure is due. Runs of the binary lead to run_process, which feeds input and
 * collects output and status through pipes.
 */
#include "support/test_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "archive/command_interpreter.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"
#include "platform/program_end.h"
#include "support/test_helpers.h"

extern char** environ;

namespace tl::test {

// ---- keys and clock ----

std::string ScriptedKeys::read_key() {
  // A script that has run out gives an empty string at once instead of waiting for a key.
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Queues one key per byte, so a key whose string is longer than one byte has to go through press.
void ScriptedKeys::type(const std::string& text) {
  for (const char c : text) keys_.emplace_back(1, c);
}

void ScriptedKeys::press(const std::string& key) {
  keys_.push_back(key);
}

// Splits the seconds since midnight: 3725.9 is floored to 3725 and gives 1:02:05. The date is the
// one the test set and does not change when the time wraps.
CalendarTime JumpingClock::now() {
  CalendarTime t = date;
  const int whole = static_cast<int>(std::floor(seconds_));
  t.hour = whole / 3600;
  t.minute = whole / 60 % 60;
  t.second = whole % 60;
  return t;
}

void JumpingClock::advance(double seconds) {
  // fmod keeps the sign of its first operand, so going back 10 seconds from midnight gives -10,
  // and adding a day makes it 86390, or 23:59:50.
  seconds_ = std::fmod(seconds_ + seconds, 86400.0);
  if (seconds_ < 0) seconds_ += 86400.0;
}

// Nothing really sleeps: the clock moves on by one tick and the call is counted, so a wait loop
// finishes without real time passing.
void JumpingClock::sleep_tick() {
  ++sleeps;
  advance(1.0 / kTicksPerSecond);
}

// ---- commands ----

RecordingCommands::RecordingCommands(const std::string& base_dir, Files& files)
    : real_(make_host_commands(base_dir, files)) {}

RecordingCommands::~RecordingCommands() = default;

// The text is recorded before anything runs, so commands that fail or cannot run are recorded too.
// A handler takes precedence over the host's commands.
int RecordingCommands::run(const std::string& command_text, CommandReport& report) {
  texts.push_back(command_text);
  if (handler) return handler(command_text, report);
  if (real_) return real_->run(command_text, report);
  return kCannotRun;
}

std::unique_ptr<OutputFile> RecordingCommands::run_ahead(const std::string& command_text,
                                                         const std::string& like_path,
                                                         std::unique_ptr<OutputFile> file) {
  // A handler sees only whole commands passed to run, so here the file goes back unchanged and no
  // command is started ahead.
  if (handler || !real_) return file;
  return real_->run_ahead(command_text, like_path, std::move(file));
}

int RecordingCommands::run_behind(const std::string& command_text, CommandReport& report,
                                  std::unique_ptr<InputFile>& file) {
  // Without the real commands no stream is handed over: file is emptied and the command runs to
  // its end. run records the text itself, which is why this branch returns before the push_back
  // below.
  if (handler || !real_) {
    file.reset();
    return run(command_text, report);
  }
  texts.push_back(command_text);
  return real_->run_behind(command_text, report, file);
}

int RecordingCommands::finish_behind(CommandReport& report) {
  return handler || !real_ ? 0 : real_->finish_behind(report);
}

// ---- files with faults ----

namespace {

// Cuts after the last separator of either style or a drive colon, so C:\QWK\A.QWK and C:A.QWK both
// give A.QWK.
std::string last_name(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The wrappers keep copies because find returns a pointer into the faults list, which a test may
// change while a file is still open.
std::optional<Fault> copy_of(const Fault* fault) {
  return fault ? std::optional<Fault>(*fault) : std::nullopt;
}

// Counts what is written and fails, from the fault's byte on, as a full disk would:
// the bytes before it reach the file, the rest and every later write do not.
class FaultyWrites {
 public:
  explicit FaultyWrites(const Fault* fault) : fault_(copy_of(fault)) {}

  template <class Put>
  FileError write(std::string_view bytes, Put put) {
    // The first injected failure is permanent: every later write gets the same error and puts
    // nothing.
    if (failed_) return failed_;
    // With after_bytes 100 and 80 bytes written, a write of 50 puts 20 and fails, while a write of
    // 20 fits exactly and succeeds. written_ never passes after_bytes, so room cannot wrap below
    // zero.
    if (fault_ && written_ + bytes.size() > fault_->after_bytes) {
      const size_t room = fault_->after_bytes - written_;
      if (room > 0) put(bytes.substr(0, room));
      written_ += room;
      failed_ = fault_->error;
      return failed_;
    }
    // Bytes are counted before put is called, and an error from put itself is returned without
    // being kept in failed_.
    written_ += bytes.size();
    return put(bytes);
  }
  // Counting starts again; a failure stays.
  void restart() { written_ = 0; }
  FileError failed() const { return failed_; }

 private:
  std::optional<Fault> fault_;
  size_t written_ = 0;
  FileError failed_ = kNoError;
};

class FaultyOutput : public OutputFile {
 public:
  FaultyOutput(std::unique_ptr<OutputFile> real, const Fault* write_fault, const Fault* close_fault)
      : real_(std::move(real)), writes_(write_fault), close_fault_(copy_of(close_fault)) {}

  FileError write(std::string_view bytes) override {
    return writes_.write(bytes, [this](std::string_view b) { return real_->write(b); });
  }

  // Writes at an offset do not count towards the fault's byte limit, but they are refused once an
  // ordinary write has hit it.
  FileError write_at(int64_t offset, std::string_view bytes) override {
    if (writes_.failed()) return writes_.failed();
    return real_->write_at(offset, bytes);
  }

  FileError flush() override {
    if (writes_.failed()) return writes_.failed();
    return real_->flush();
  }

  int descriptor() override { return real_->descriptor(); }

  FileError close() override {
    // Without the real close a replacement never takes the old file's place.
    if (writes_.failed()) return writes_.failed();
    if (close_fault_) return close_fault_->error;
    return real_->close();
  }

 private:
  std::unique_ptr<OutputFile> real_;
  FaultyWrites writes_;
  std::optional<Fault> close_fault_;
};

// The work file with the faults of its name: writes counted from each restart, as a
// file made afresh for every message would count them.
class FaultyWorkFile : public WorkFile {
 public:
  FaultyWorkFile(std::unique_ptr<WorkFile> real, const Fault* write_fault, const Fault* read_fault)
      : real_(std::move(real)), writes_(write_fault), read_fault_(copy_of(read_fault)) {}

  void restart() override {
    writes_.restart();
    real_->restart();
  }

  FileError write(std::string_view bytes) override {
    return writes_.write(bytes, [this](std::string_view b) { return real_->write(b); });
  }

  FileError flush() override { return writes_.failed() ? writes_.failed() : real_->flush(); }

  FileError read(int64_t offset, char* out, size_t size, size_t& got) override {
    got = 0;
    // The fault goes by the range asked for, not by what the file holds. With after_bytes 100, a
    // read of 20 at offset 90 delivers up to 10 bytes and still returns the error; from offset 100
    // on, got stays 0.
    if (read_fault_ &&
        offset + static_cast<int64_t>(size) > static_cast<int64_t>(read_fault_->after_bytes)) {
      const int64_t room = static_cast<int64_t>(read_fault_->after_bytes) - offset;
      if (room > 0) real_->read(offset, out, static_cast<size_t>(room), got);
      return read_fault_->error;
    }
    return real_->read(offset, out, size, got);
  }

  int64_t size() const override { return real_->size(); }
  FileError remove() override { return real_->remove(); }

 private:
  std::unique_ptr<WorkFile> real_;
  FaultyWrites writes_;
  std::optional<Fault> read_fault_;
};

}  // namespace

FaultyFiles::FaultyFiles(const std::string& base_dir) : real_(make_host_files(base_dir)) {}

FaultyFiles::~FaultyFiles() = default;

// Only the last part of the path is compared, so a fault applies to its file name in any
// directory. The first matching entry wins, and null means that the call goes through.
const Fault* FaultyFiles::find(Fault::Op op, const std::string& path) const {
  const std::string name = last_name(path);
  for (const Fault& f : faults) {
    if (f.op == op && same_name(f.name, name)) return &f;
  }
  return nullptr;
}

FileError FaultyFiles::open_input(const std::string& path, std::unique_ptr<InputFile>& out) {
  if (const Fault* f = find(Fault::Op::open_input, path)) return f->error;
  return real_->open_input(path, out);
}

// Shared by the four ways of opening an output; the opener carries the real call. A create fault
// returns before the opener runs, so nothing on disk is touched, and out is set only on success.
FileError FaultyFiles::open_output(const std::string& path, const OutputOpener& open,
                                   std::unique_ptr<OutputFile>& out) {
  if (const Fault* f = find(Fault::Op::create, path)) return f->error;
  std::unique_ptr<OutputFile> real;
  if (FileError e = open(real)) return e;
  out = std::make_unique<FaultyOutput>(std::move(real), find(Fault::Op::write, path),
                                       find(Fault::Op::close, path));
  return kNoError;
}

FileError FaultyFiles::create_output(const std::string& path, std::unique_ptr<OutputFile>& out) {
  // Inside the opener, real_ is the wrapped file system and real is the slot for the file it
  // opens.
  return open_output(
      path, [&](std::unique_ptr<OutputFile>& real) { return real_->create_output(path, real); },
      out);
}

FileError FaultyFiles::replace_output(const std::string& path, std::unique_ptr<OutputFile>& out) {
  return open_output(
      path, [&](std::unique_ptr<OutputFile>& real) { return real_->replace_output(path, real); },
      out);
}

FileError FaultyFiles::place_output(const std::string& path, Placement& placement,
                                    std::unique_ptr<OutputFile>& out) {
  return open_output(
      path,
      [&](std::unique_ptr<OutputFile>& real) { return real_->place_output(path, placement, real); },
      out);
}

FileError FaultyFiles::append_output(const std::string& path, std::unique_ptr<OutputFile>& out) {
  return open_output(
      path, [&](std::unique_ptr<OutputFile>& real) { return real_->append_output(path, real); },
      out);
}

FileError FaultyFiles::remove(const std::string& path) {
  if (const Fault* f = find(Fault::Op::remove, path)) return f->error;
  return real_->remove(path);
}

FileError FaultyFiles::remove_stale_temporaries(const std::string& dos_dir) {
  return real_->remove_stale_temporaries(dos_dir);
}

FileError FaultyFiles::lock(const std::string& path, std::unique_ptr<FileLock>& out) {
  return real_->lock(path, out);
}

// Opening a work file answers to the create fault, as outputs do; read faults apply to work files
// and not to the inputs from open_input.
FileError FaultyFiles::open_work_file(const std::string& path, std::unique_ptr<WorkFile>& out) {
  if (const Fault* f = find(Fault::Op::create, path)) return f->error;
  std::unique_ptr<WorkFile> real;
  if (FileError e = real_->open_work_file(path, real)) return e;
  out = std::make_unique<FaultyWorkFile>(std::move(real), find(Fault::Op::write, path),
                                         find(Fault::Op::read, path));
  return kNoError;
}

FileError FaultyFiles::host_path(const std::string& path, std::string& out) {
  return real_->host_path(path, out);
}

FileError FaultyFiles::set_aside(const std::string& path, std::vector<std::string>& set_aside) {
  if (const Fault* f = find(Fault::Op::set_aside, path)) return f->error;
  return real_->set_aside(path, set_aside);
}

std::string FaultyFiles::shown_path(const std::string& path) {
  return real_->shown_path(path);
}

// ---- the whole platform ----

TestPlatform::TestPlatform()
    : dir(make_temp_dir()),
      files(dir.string()),
      commands(dir.string(), files),
      platform_{console, keys, clock, tone, files, commands} {}

TestPlatform::~TestPlatform() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::filesystem::path TestPlatform::make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnlink-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory: " +
                             std::string(std::strerror(errno)));
  }
  return pattern;
}

void TestPlatform::write_file(const std::string& name, const std::string& bytes) const {
  write_bytes(dir / name, bytes);
}

std::string TestPlatform::read_file(const std::string& name) const {
  return read_bytes(dir / name);
}

bool TestPlatform::exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(dir / name, ignored);
}

std::string TestPlatform::screen_text() const {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = console.row_text(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (row > 1) text += '\n';
    text += line;
  }
  return text;
}

// Finds the first row that begins with the summary and joins it with every row below, since a long
// summary wraps. Rows are joined untrimmed so that blanks at a wrap survive; only the end is
// trimmed. Without a summary the result is empty.
std::string summary_on_screen(const TestPlatform& tp) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!tp.row_text(row).starts_with("TARNLINK summary: ")) continue;
    std::string line;
    for (int r = row; r <= kScreenRows; ++r) line += tp.row_text(r);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  return "";
}

// ---- the real binary ----

namespace {

std::string variable_name(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Entries in extra replace inherited ones of the same name. The old entry is left out rather than
// followed by the new one, because a lookup normally stops at the first match.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool overridden = false;
    for (const std::string& x : extra)
      overridden = overridden || variable_name(x) == variable_name(entry);
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

BinaryResult run_binary(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const std::string& input, const std::vector<std::string>& env) {
  return run_binary_through({}, dir, args, input, env);
}

BinaryResult run_binary_as_second_user(const std::filesystem::path& dir,
                                       const std::vector<std::string>& args) {
  return run_binary_through(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, dir, args, "", {});
}

namespace {

// What user 65534 can reach, tried in a child that becomes the user: 0 both, 1 not
// the binary, 2 not the directory, 3 the child could not become the user.
int second_user_reach(const std::filesystem::path& dir) {
  // Giving up root cannot be undone in the same process, so a child does it and reports through
  // its exit status.
  const pid_t pid = ::fork();
  if (pid < 0) return 3;
  if (pid == 0) {
    // Groups go first: after setuid the process no longer has the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    if (::access(TARNLINK_BINARY, X_OK) != 0) ::_exit(1);
    if (::access(dir.parent_path().c_str(), X_OK) != 0) ::_exit(2);
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as one that could not become the user.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

// Returns the reason why a test as the second user cannot run, or an empty string when it can.
// Root is checked first because the probe in second_user_reach needs it to change user.
std::string second_user_unable(const std::filesystem::path& dir, bool through_setpriv) {
  if (::geteuid() != 0) return "needs root to run the program as user 65534";
  if (through_setpriv && ::access("/usr/bin/setpriv", X_OK) != 0) {
    return "needs /usr/bin/setpriv to run the program as user 65534";
  }
  switch (second_user_reach(dir)) {
    case 0:
      return "";
    case 1:
      return std::string("user 65534 cannot reach the binary ") + TARNLINK_BINARY +
             " (a directory above it is closed to others)";
    case 2:
      return "user 65534 cannot reach the test directory " + dir.string() +
             " (a directory above it is closed to others)";
    default:
      return "cannot become user 65534 here";
  }
}

BinaryResult run_binary_through(const std::vector<std::string>& launcher,
                                const std::filesystem::path& dir,
                                const std::vector<std::string>& args, const std::string& input,
                                const std::vector<std::string>& env) {
  // The launcher's words come before the binary, so the launcher is what gets executed and the
  // binary with its arguments becomes its command. With an empty launcher the binary itself is
  // argv[0].
  std::vector<std::string> argv = launcher;
  argv.push_back(TARNLINK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, dir, input, env);
}

BinaryResult run_process(std::vector<std::string> argv_text, const std::filesystem::path& dir,
                         const std::string& input, const std::vector<std::string>& env) {
  BinaryResult result;
  std::vector<char*> argv;
  // argv and envp hold pointers into argv_text and env_text, so neither vector of strings may
  // change or go away before the child has called exec.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the new program, while the copies made by
  // dup2 stay open. A leftover write end of in_pipe in the child would keep its standard input
  // from ever ending.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const std::string cwd = dir.string();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // SIGPIPE is set back to its default because the parent ignores it from its first run on, and an
  // ignored signal stays ignored across exec.
  if (pid == 0) {
    // No controlling terminal, so the program takes the stream back end.
    ::setsid();
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Status 126 means that the directory could not be entered and 127 that exec failed, as shells
    // use them. A relative program path is resolved after this change of directory.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // Feed standard input while reading both outputs, so no pipe can fill and stall.
  ::signal(SIGPIPE, SIG_IGN);
  int in_fd = in_pipe[1];
  size_t fed = 0;
  // With no input the write end is closed at once, so the program reads end of file. Otherwise the
  // end is made non-blocking, because a large write could block while the program waits for its
  // output to be read.
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  } else {
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out_pipe[0];
  int err_fd = err_pipe[0];
  constexpr int kLimitMs = 600 * 1000;
  int waited_ms = 0;
  char buf[65536];
  // The loop runs until both outputs reach end of file, not until the program exits, so output
  // still in the pipes is collected.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    const int r = ::poll(fds, n, 1000);
    if (r < 0 && errno == EINTR) continue;
    // Only polls that pass a full second without any event count towards the limit, and activity
    // does not reset the sum. The 600th such poll kills the program.
    if (r == 0) {
      waited_ms += 1000;
      if (waited_ms >= kLimitMs) {
        ::kill(pid, SIGKILL);
        result.err += "\n[killed: no end after 600 s]\n";
        break;
      }
      continue;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // Any event is acted on, not just POLLIN: a hang-up without data arrives as POLLHUP, and the
      // read then returns 0 and closes that end.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t w = ::write(in_fd, input.data() + fed, input.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // A real write error, such as EPIPE from a program that stopped reading, is treated as if
        // all input had been fed; this closes the pipe and the outputs are still read.
        if (w < 0 && errno != EAGAIN && errno != EINTR) fed = input.size();
        if (fed == input.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      // An interrupted read is tried again on the next poll; other errors end the stream just as
      // end of file does.
      if (got < 0 && errno == EINTR) continue;
      std::string& sink = (fds[i].fd == out_fd) ? result.out : result.err;
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else {
        ::close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  // After a kill some ends can still be open, and input may be left over when the program closed
  // both outputs early. Closing in_fd before waitpid lets a program that still reads its input see
  // the end.
  if (in_fd >= 0) ::close(in_fd);
  if (out_fd >= 0) ::close(out_fd);
  if (err_fd >= 0) ::close(err_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit gives its own code; an end by signal gives the base plus the signal number, so
  // the kill above yields kStatusSignalBase + 9.
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = kStatusSignalBase + WTERMSIG(status);
  }
  return result;
}

}  // namespace tl::test
