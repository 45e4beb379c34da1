#pragma once
// Helpers of the reliability tests: message files and packets built byte by byte
// (ZIP archives included, so member names and kinds can be anything), the files of a
// run directory, and the real binary started, signalled or killed at will.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_end.h"
#include "qwk_packet.h"
#include "support/run_files.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/tools.h"
#include "support/transcript.h"
#include "support/zip_writer.h"

namespace tl::reliability {

namespace fs = std::filesystem;

using tl::test::read_bytes;
using tl::test::write_bytes;

// The names in a directory, sorted, directories marked with a final "/".
inline std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    // The lock files, the run directory's and the user's in a REP directory, are made
    // by the first run and kept for good.
    const std::string name = e.path().filename().string();
    if (name == "TARNLINK.LCK" || (name.starts_with(".tarnlink-") && name.ends_with(".lock")))
      continue;
    names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

using tl::test::TempDir;

// ------------------------------------------------------------------ message files

using mkqwk::fixed;

// A message header: block_count counts the header itself.
inline std::string header_block(int64_t conference, const std::string& block_count,
                                const std::string& subject = "Hello",
                                const std::string& from = "SOMEONE") {
  mkqwk::HeaderFields h;
  h.number = std::to_string(conference);
  h.date = "12-23-26";
  h.time = "10:00";
  h.subject = subject;
  h.from = from;
  h.count = block_count;
  h.conf_low = static_cast<unsigned char>(conference & 0xFF);
  h.conf_high = conference > 255 ? static_cast<unsigned char>((conference >> 8) & 0xFF) : ' ';
  return mkqwk::header_block(h);
}

// Text with "\n" as line ends, padded with blanks to whole blocks.
inline std::string body_blocks(const std::string& text) {
  std::string body;
  for (char c : text) body += c == '\n' ? '\xE3' : c;
  return mkqwk::body_blocks(body);
}

inline std::string message(int64_t conference, const std::string& text,
                           const std::string& subject = "Hello",
                           const std::string& from = "SOMEONE") {
  const std::string body = body_blocks(text);
  return header_block(conference, " " + std::to_string(1 + body.size() / 128), subject, from) +
         body;
}

inline std::string packet_header() {
  return mkqwk::packet_header_block("Produced by a test board");
}

// A message file of n small messages in conference 1, each from its own author (so
// no two are duplicates of each other).
inline std::string message_file(int n) {
  std::string dat = packet_header();
  for (int i = 0; i < n; ++i) {
    const std::string number = std::to_string(i);
    dat += message(1, "Message number " + number + "\nwith two lines\n", "Subject " + number,
                   number + " WRITER");
  }
  return dat;
}

// ------------------------------------------------------------------ ZIP archives

struct ZipMember {
  std::string name;
  std::string data;
  bool symlink = false;  // data is then the link's target
  uint16_t method = 0;   // other than stored: the data's bytes go in as they are
};

// A ZIP archive of the members, written as Info-ZIP on Unix would, so member names
// are exactly what the test gives.
inline std::string zip_archive(const std::vector<ZipMember>& members) {
  std::vector<test::Entry> entries;
  for (const ZipMember& m : members) {
    test::Entry e(m.name, m.data, m.method);
    e.made_by = 0x031E;
    e.version_needed = 10;
    e.date = 0x5B97;
    e.external_attributes = (m.symlink ? 0120777u : 0100644u) << 16;
    entries.push_back(std::move(e));
  }
  return test::make_zip(entries);
}

// ------------------------------------------------------------------ run directory

using test::crlf_lines;

// TARNLINK.DAT with the packets in QWK\ and REP\ and the work file in WORK\.
inline std::string paths_file(const std::string& node_id = "NODE",
                              const std::string& work = "WORK\\") {
  PathsFile paths = test::run_paths("Node Tag", node_id);
  paths.work_path = work;
  return test::paths_file_bytes(paths, "THE USER");
}

// HOST.CFG for the pair HOST/NODE: every conference kept as it is, options as given.
inline std::string setup_file(int64_t dupe_checking = 0, int64_t windows = 1,
                              int64_t status_save = 0) {
  ConversionSetup s = test::plain_pair_setup();
  s.dupe_checking = dupe_checking;
  s.status_save = status_save;
  s.windows = windows;
  return test::setup_file_bytes(s, "THE USER");
}

// A directory with the paths file, HOST's setup and the folders it names.
inline void lay_out_run(const fs::path& dir, const std::string& setup = setup_file()) {
  test::lay_out_run_directory(dir, paths_file(), setup, test::DirectoryCase::lower);
}

// A packet holding the message file (and whatever else is given).
inline std::string qwk_packet(const std::string& messages_dat, std::vector<ZipMember> more = {}) {
  more.insert(more.begin(), {"MESSAGES.DAT", messages_dat});
  return zip_archive(more);
}

// ------------------------------------------------------------------ in-process runs

// The whole program in-process on the test platform, in a directory laid out by
// lay_out_run. The archivers are stood in for: the unzipper puts messages_dat in
// place as MESSAGES.DAT, the zipper stores the reply message file as the REP packet.
struct InProcess {
  test::TestPlatform tp;
  test::Transcript transcript;
  std::string messages_dat = message_file(3);

  InProcess() {
    tp.console.set_display(&transcript);
    lay_out_run(tp.dir);
    write_bytes(tp.dir / "qwk" / "HOST.QWK", "stands in for a packet");
    tp.commands.handler = [this](const std::string& text, CommandReport& report) {
      return stand_in(text, report);
    };
  }

  int run(const std::string& command_line) { return tp.run(command_line); }

  std::string file(const std::string& name) const { return read_bytes(tp.dir / name); }

 private:
  int stand_in(const std::string& text, CommandReport& report) {
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find(' ', at), text.size());
      if (end > at) words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    if (words.size() < 3) return 1;
    if (words[0] == "pkunzip") {
      write_bytes(tp.dir / "MESSAGES.DAT", messages_dat);
      report.made = (tp.dir / "MESSAGES.DAT").string();
      return 0;
    }
    if (words[0] == "pkzip" && words.size() >= 4) {
      std::string rep, msg;
      if (tp.files.host_path(words[2], rep) || tp.files.host_path(words[3], msg)) return 1;
      write_bytes(rep, read_bytes(msg));
      report.made = rep;
      return 0;
    }
    return 1;
  }
};

// ------------------------------------------------------------------ the real binary

// The real binary started in dir, standard input and output on /dev/null (the stream
// back end) or on the given descriptors.
struct Child {
  pid_t pid = -1;
  int wait_status = 0;

  // Exit status, or 128 + the signal that ended it.
  int wait() {
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                  : kStatusSignalBase + WTERMSIG(wait_status);
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      wait();
    }
  }
};

// Info-ZIP unzip, with which the tests read a reply packet back.
inline bool have_unzip() {
  return ::access("/usr/bin/unzip", X_OK) == 0;
}

// Both Info-ZIP programs, for a test that runs zip itself.
inline bool have_archivers() {
  return ::access("/usr/bin/zip", X_OK) == 0 && have_unzip();
}

// The reply message file NODE.MSG inside a REP packet, or nullopt when the packet is
// not a whole archive holding it.
inline std::optional<std::string> packed_reply(const fs::path& rep) {
  const test::BinaryResult r =
      test::run_process({"/usr/bin/unzip", "-p", rep.string(), "NODE.MSG"}, rep.parent_path());
  if (r.status != 0) return std::nullopt;
  return r.out;
}

inline void sleep_seconds(double s) {
  std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

inline void start_binary(Child& child, const fs::path& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, int in_fd = -1,
                         int out_fd = -1) {
  std::vector<std::string> argv_text{TARNLINK_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  child.pid = ::fork();
  if (child.pid < 0) throw std::runtime_error("fork failed");
  if (child.pid == 0) {
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(in_fd >= 0 ? in_fd : null_fd, 0);
    ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    ::dup2(out_fd >= 0 ? out_fd : null_fd, 2);
    for (std::string& e : env_copy) ::putenv(e.data());
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

// True when the machine can make a pseudo-terminal for a test.
inline bool have_terminals() {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  ::close(master);
  ::close(slave);
  return true;
}

inline bool have_xterm_terminfo() {
  return ::access("/usr/share/terminfo/x/xterm", R_OK) == 0 ||
         ::access("/lib/terminfo/x/xterm", R_OK) == 0;
}

// The real binary on a terminal of its own (a pseudo-terminal of 80x25), so it
// takes the terminal back end when TERM allows.
struct TerminalChild : Child {
  int master = -1;
  int slave = -1;  // kept open, so the terminal's modes can be read after the end
  std::string shown;

  void start(const fs::path& dir, const std::vector<std::string>& args, const std::string& term) {
    open_terminal();
    pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      exec_on_terminal(dir, args, term);
    }
  }
  void open_terminal() {
    winsize size{25, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty failed");
  }
  // In the child: the binary, with the terminal as its standard input and output.
  [[noreturn]] void exec_on_terminal(const fs::path& dir, const std::vector<std::string>& args,
                                     const std::string& term) {
    std::vector<std::string> argv_text{TARNLINK_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::setenv("TERM", term.c_str(), 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Reads what the program draws for a while, so it never blocks on the terminal.
  void drain(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) return;
        shown.append(buffer, static_cast<size_t>(got));
      }
    }
  }
  // Drains what the program shows until done() holds, max_seconds at most; true when
  // it came to hold, so tests wait for what they look at instead of a fixed while.
  template <class Done>
  bool drain_until(double max_seconds, Done done) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      drain(0.05);
    }
    return true;
  }
  void type(const std::string& keys) {
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot type");
  }
  // The exit status, or -1 when the program has not ended within the time.
  int wait_for_end(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid, &wait_status, WNOHANG) == pid) {
        pid = -1;
        drain(0.1);
        return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                      : kStatusSignalBase + WTERMSIG(wait_status);
      }
      drain(0.02);
    }
    return -1;
  }
  ~TerminalChild() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
};

}  // namespace tl::reliability
