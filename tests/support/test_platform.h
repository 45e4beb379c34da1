#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tl::test {

// Keys given by the test; once they are used up the input has ended.
class ScriptedKeys : public Keys {
 public:
  std::string read_key() override;
  bool input_ended() const override { return keys_.empty(); }
  // Each byte of text is one key.
  void type(const std::string& text);
  // One key text, such as "\r", std::string("\0H", 2).
  void press(const std::string& key);
  size_t pending() const { return keys_.size(); }

 private:
  std::deque<std::string> keys_;
};

// A clock that stands still until the program sleeps; every sleep moves it one tick.
class JumpingClock : public Clock {
 public:
  double clock_of_day() override { return seconds_; }
  CalendarTime now() override;
  void sleep_tick() override;
  void set(double seconds) { seconds_ = seconds; }
  void advance(double seconds);
  CalendarTime date{2026, 12, 23, 0, 0, 0};  // the date part of now()
  int sleeps = 0;

 private:
  double seconds_ = 36000.0;  // 10:00:00
};

struct ToneCall {
  double hz;
  double ticks;
};

class RecordingTone : public Tone {
 public:
  void tone(double hz, double ticks) override { calls.push_back({hz, ticks}); }
  std::vector<ToneCall> calls;
};

// Records every command text. By default a command is handed to the real
// interpreter (with the real archivers) in the test's directory; a test may set
// handler to stand in for it, reporting what it made and why it failed as the
// interpreter would.
class RecordingCommands : public Commands {
 public:
  RecordingCommands(const std::string& base_dir, Files& files);
  ~RecordingCommands() override;
  using Commands::run;
  int run(const std::string& command_text, CommandReport& report) override;
  // Handed to the real interpreter unless a handler stands in for it.
  std::unique_ptr<OutputFile> run_ahead(const std::string& command_text,
                                        const std::string& like_path,
                                        std::unique_ptr<OutputFile> file) override;
  // Recorded as run() records it; a handler runs the command whole.
  int run_behind(const std::string& command_text, CommandReport& report,
                 std::unique_ptr<InputFile>& file) override;
  int finish_behind(CommandReport& report) override;
  std::vector<std::string> texts;
  std::function<int(const std::string&, CommandReport&)> handler;

 private:
  std::unique_ptr<Commands> real_;
};

// A failure the test makes happen: an operation on a file whose last name equals
// name (without regard to case) fails with error. For writes, the failure comes
// once after_bytes bytes have been written (to the work file: since its restart).
// Reads of the work file that reach past after_bytes get the bytes before it, and
// then the error, or come back short with error 0. Opening the work file is its
// create.
struct Fault {
  enum class Op { open_input, create, write, close, remove, set_aside, read };
  Op op;
  std::string name;
  FileError error;
  size_t after_bytes = 0;
};

// The real DOS-style file system rooted at the test's directory, with faults; the
// real interpreter's archivers work through it too.
class FaultyFiles : public Files {
 public:
  explicit FaultyFiles(const std::string& base_dir);
  ~FaultyFiles() override;
  FileError open_input(const std::string& path, std::unique_ptr<InputFile>& out) override;
  FileError create_output(const std::string& path, std::unique_ptr<OutputFile>& out) override;
  FileError append_output(const std::string& path, std::unique_ptr<OutputFile>& out) override;
  FileError replace_output(const std::string& path, std::unique_ptr<OutputFile>& out) override;
  FileError place_output(const std::string& path, Placement& placement,
                         std::unique_ptr<OutputFile>& out) override;
  FileError remove(const std::string& path) override;
  FileError remove_stale_temporaries(const std::string& dos_dir) override;
  FileError lock(const std::string& path, std::unique_ptr<FileLock>& out) override;
  FileError open_work_file(const std::string& path, std::unique_ptr<WorkFile>& out) override;
  FileError host_path(const std::string& path, std::string& out) override;
  FileError set_aside(const std::string& path, std::vector<std::string>& set_aside) override;
  std::string shown_path(const std::string& path) override;
  std::vector<Fault> faults;

 private:
  const Fault* find(Fault::Op op, const std::string& path) const;
  // An output opened by the real file system's open, with the faults for path.
  using OutputOpener = std::function<FileError(std::unique_ptr<OutputFile>&)>;
  FileError open_output(const std::string& path, const OutputOpener& open,
                        std::unique_ptr<OutputFile>& out);
  std::unique_ptr<Files> real_;
};

// The whole test platform in a fresh temporary directory, removed afterwards.
class TestPlatform {
 public:
  TestPlatform();
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  Platform& platform() { return platform_; }
  // Runs the whole program in-process; returns its exit status. Only tests that
  // link the whole program may call it (it is defined in test_program.cpp).
  int run(const std::string& command_line);

  // Files of the test directory, by host name relative to it.
  void write_file(const std::string& name, const std::string& bytes) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Screen helpers.
  std::string row_text(int row) const { return console.row_text(row); }
  // Every row of the screen joined with '\n', trailing blanks removed.
  std::string screen_text() const;

  std::filesystem::path dir;
  Console console;
  ScriptedKeys keys;
  JumpingClock clock;
  RecordingTone tone;
  FaultyFiles files;
  RecordingCommands commands;

 private:
  static std::filesystem::path make_temp_dir();
  Platform platform_;
};

// The run's summary line as the screen shows it (over as many rows as it takes);
// empty when the screen shows none.
std::string summary_on_screen(const TestPlatform& tp);

// What a program run by the tests did: its exit status (128 + N after signal N)
// and what it printed.
struct BinaryResult {
  int status = -1;
  std::string out;
  std::string err;
};
// The tests' one way to run a program: argv[0] a path or a name found on PATH, in
// dir, with the given standard input and environment variables ("NAME=value") over
// the tests' own, without a controlling terminal. Killed after 600 s.
BinaryResult run_process(std::vector<std::string> argv, const std::filesystem::path& dir,
                         const std::string& input = "", const std::vector<std::string>& env = {});
// Runs the real binary in dir with the given arguments and standard input.
BinaryResult run_binary(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const std::string& input = "", const std::vector<std::string>& env = {});
// The same, started through launcher (a program and its words before the binary).
BinaryResult run_binary_through(const std::vector<std::string>& launcher,
                                const std::filesystem::path& dir,
                                const std::vector<std::string>& args, const std::string& input,
                                const std::vector<std::string>& env);
// The binary run as user and group 65534, for whom permission bits count.
BinaryResult run_binary_as_second_user(const std::filesystem::path& dir,
                                       const std::vector<std::string>& args);
// Why the binary cannot be run as that second user in dir (a test's directory,
// which the test shares with the user itself), for the test to skip with; empty
// when it can. It takes root to become the user, setpriv when through_setpriv, and
// the user must reach both the binary and dir: a checkout or a temporary directory
// under one of mode 0700 keeps it out.
std::string second_user_unable(const std::filesystem::path& dir, bool through_setpriv);

}  // namespace tl::test
