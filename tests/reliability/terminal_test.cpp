// The real binary on a terminal: keys as a terminal sends them (an Escape with the
// bytes of its key in one write, or alone), flow control, a resize while a screen
// waits for a key, and a terminal without colours.

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "reliability.h"
#include "setup/setup_file.h"

namespace tl::reliability {
namespace {

using test::on_path;
using test::run_tool;

// HOST.CFG as the setup screen saves it after W, from setup_file().
std::string setup_with_windows_off() {
  return setup_file(/*dupe_checking=*/0, /*windows=*/0);
}

// The program on a pseudo-terminal of 80x25 (TERM xterm) in a laid-out run directory.
struct OnATerminal {
  TempDir run;
  TerminalChild child;

  // Starts the program and waits until it shows the text.
  void start(const std::vector<std::string>& args, const std::string& shown) {
    lay_out_run(run.path);
    child.start(run.path, args, "xterm");
    ASSERT_TRUE(show(shown)) << child.shown;
  }
  bool show(const std::string& text) {
    return child.drain_until(15, [&] { return child.shown.find(text) != std::string::npos; });
  }
  // Types the bytes in one write, then gives the program time to take them.
  void type(const std::string& keys) {
    child.type(keys);
    child.drain(0.3);
  }
};

bool terminal_tests_can_run() {
  return have_terminals() && have_xterm_terminfo();
}

// An Alt key comes as Escape and its character in one read, a key the terminal's
// description does not name as Escape and its sequence: each is one key that no
// screen acts on. An Escape alone is still Escape, in the list (it leaves) and in a
// field (it is typed).
TEST(TerminalKeys, AltKeysAndUnknownSequencesAreOneKeyThatNoScreenActsOn) {
  if (!terminal_tests_can_run()) GTEST_SKIP() << "no pseudo-terminals or no xterm terminfo";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* shown;
    std::vector<std::string> keys;  // each one write
  };
  const Case cases[] = {
      {"setup screen",
       {"-HOST"},
       "W)indows",
       {"\x1bw",
        "\x1b"
        "a",
        "\x1b[99~", "W", "S"}},
      {"conference list",
       {"-HOST"},
       "W)indows",
       {"C",
        "\x1b"
        "a",
        "\x1b"
        "A",
        "\x1b", "W", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnATerminal terminal;
    terminal.start(c.args, c.shown);
    for (const std::string& keys : c.keys) terminal.type(keys);
    EXPECT_EQ(terminal.child.wait_for_end(10), kStatusDone) << terminal.child.shown;
    EXPECT_EQ(read_bytes(terminal.run.path / "HOST.CFG"), setup_with_windows_off())
        << "the setup was not saved as W and S left it";
  }

  OnATerminal paths;
  paths.start({"-PATHS"}, "Enter QWK Path");
  for (const std::string keys : {"\x1bw", "\x1b[99~", "X", "\x1b", "\r", "Y\r", "Z\r"})
    paths.type(keys);
  EXPECT_EQ(paths.child.wait_for_end(10), kStatusDone) << paths.child.shown;
  EXPECT_NE(read_bytes(paths.run.path / "TARNLINK.DAT").find("\r\nX\x1b\\\r\nY\\\r\n"),
            std::string::npos)
      << read_bytes(paths.run.path / "TARNLINK.DAT");
}

// The terminal modes while the program has the terminal: no flow control, signals on.
void expect_no_flow_control(const TerminalChild& child) {
  termios during{};
  ASSERT_EQ(::tcgetattr(child.slave, &during), 0);
  EXPECT_FALSE(during.c_iflag & IXON);
  EXPECT_FALSE(during.c_iflag & IXOFF);
  EXPECT_TRUE(during.c_lflag & ISIG);
}

void expect_flow_control_given_back(const TerminalChild& child) {
  termios after{};
  ASSERT_EQ(::tcgetattr(child.slave, &after), 0);
  EXPECT_TRUE(after.c_iflag & IXON) << "flow control was not given back";
}

// Ctrl-S and Ctrl-Q reach a field as the characters they are instead of stopping and
// starting the program's output; Ctrl-C is still the signal that ends the run with
// its cleanup. Flow control is given back at the end.
TEST(TerminalKeys, CtrlSDoesNotFreezeTheScreenAndCtrlCStillEndsTheRun) {
  if (!terminal_tests_can_run()) GTEST_SKIP() << "no pseudo-terminals or no xterm terminfo";
  {
    OnATerminal paths;
    paths.start({"-PATHS"}, "Enter QWK Path");
    expect_no_flow_control(paths.child);
    paths.type("A\x13");
    const size_t mark = paths.child.shown.size();
    paths.type("%");
    EXPECT_TRUE(paths.child.drain_until(2, [&] {
      return paths.child.shown.find('%', mark) != std::string::npos;
    })) << "what was typed after Ctrl-S was not shown";
    for (const std::string keys : {"\x11", "B\r", "Y\r", "Z\r"}) paths.type(keys);
    EXPECT_EQ(paths.child.wait_for_end(10), kStatusDone) << paths.child.shown;
    EXPECT_NE(read_bytes(paths.run.path / "TARNLINK.DAT")
                  .find("\r\nA\x13%\x11"
                        "B\\\r\nY\\\r\n"),
              std::string::npos)
        << read_bytes(paths.run.path / "TARNLINK.DAT");
    expect_flow_control_given_back(paths.child);
  }
  OnATerminal setup;
  setup.start({"-HOST"}, "W)indows");
  expect_no_flow_control(setup.child);
  setup.type("W");
  setup.type("\x03");
  EXPECT_EQ(setup.child.wait_for_end(10), kStatusSignalBase + SIGINT) << setup.child.shown;
  EXPECT_EQ(read_bytes(setup.run.path / "HOST.CFG"), setup_file());
  expect_flow_control_given_back(setup.child);
}

// ------------------------------------------------------------------ in tmux

// A tmux server of its own with one 80x25 pane, so the test sees the screen as a
// terminal shows it (resizes and video attributes included).
struct Tmux {
  std::string socket;
  fs::path dir;

  explicit Tmux(const fs::path& run_dir) : dir(run_dir) {
    static int made = 0;
    socket = "tarnlink-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
  }
  ~Tmux() { tmux({"kill-server"}); }

  test::ToolResult tmux(std::vector<std::string> args) const {
    // Started from inside another tmux, this one is still a server of its own.
    std::vector<std::string> command{"env", "-u",   "TMUX", "tmux",     "-u",
                                     "-L",  socket, "-f",   "/dev/null"};
    command.insert(command.end(), args.begin(), args.end());
    return run_tool(dir, command);
  }
  // The program with TERM term (tmux's own when empty).
  bool start(const std::vector<std::string>& args, const std::string& term = "") {
    std::vector<std::string> command{"new-session", "-d", "-x", "80", "-y", "25", "env"};
    if (!term.empty()) command.push_back("TERM=" + term);
    command.push_back(TARNLINK_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    return tmux(command).status == 0;
  }
  std::string capture(bool attributes = false) const {
    std::vector<std::string> command{"capture-pane", "-p", "-t", "0"};
    if (attributes) command.push_back("-e");
    return tmux(command).out;
  }
  // Waits up to ten seconds for the pane to show the text, or to be the screen.
  bool shows(const std::string& text) const {
    return waits_for([&] { return capture().find(text) != std::string::npos; });
  }
  bool is(const std::string& screen) const {
    return waits_for([&] { return capture() == screen; });
  }
  template <class Done>
  bool waits_for(Done done) const {
    for (int i = 0; i < 100; ++i) {
      if (done()) return true;
      ::usleep(100 * 1000);
    }
    return false;
  }
  void resize(int cols, int rows) const {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }
  void keys(const std::string& keys) const { tmux({"send-keys", "-t", "0", "-l", keys}); }
};

bool tmux_tests_can_run() {
  return on_path("tmux");
}

// 80x25, then 50x15, then 80x25 again while the setup screen waits for a key: the
// screen is whole again at once, without a key, and the size note has gone.
TEST(TerminalInTmux, AResizeRedrawsAScreenThatWaitsForAKey) {
  if (!tmux_tests_can_run()) GTEST_SKIP() << "no tmux on PATH";
  TempDir run;
  lay_out_run(run.path);
  Tmux tmux(run.path);
  ASSERT_TRUE(tmux.start({"-HOST"}));
  ASSERT_TRUE(tmux.shows("W)indows")) << tmux.capture();
  const std::string whole = tmux.capture();

  tmux.resize(50, 15);
  EXPECT_TRUE(tmux.shows("Shown in full at 80x25 or more")) << tmux.capture();
  tmux.resize(80, 25);
  EXPECT_TRUE(tmux.is(whole)) << tmux.capture();
}

// The attributes in effect where text begins on a captured line, by their SGR
// numbers (bold 1, underline 4, reverse 7 ...); colours are left out.
std::set<int> attributes_at(const std::string& line, const std::string& text) {
  std::set<int> in_effect;
  const size_t until = line.find(text);
  for (size_t at = line.find("\x1b["); at < until; at = line.find("\x1b[", at + 1)) {
    const size_t end = line.find('m', at);
    std::string params = line.substr(at + 2, end - at - 2) + ";";
    for (size_t from = 0, semi; (semi = params.find(';', from)) != std::string::npos;
         from = semi + 1) {
      const int n = std::atoi(params.substr(from, semi - from).c_str());
      if (n == 0) {
        in_effect.clear();
      } else if (n < 10) {
        in_effect.insert(n);
      } else if (n == 22) {  // neither bold nor faint
        in_effect.erase(1);
        in_effect.erase(2);
      } else if (n > 20 && n < 30) {
        in_effect.erase(n - 20);
      }
    }
  }
  return in_effect;
}

// On a terminal without colours the conference list's bar stands out from the list.
TEST(TerminalInTmux, TheListBarStandsOutWithoutColours) {
  if (!tmux_tests_can_run()) GTEST_SKIP() << "no tmux on PATH";
  TempDir run;
  ConversionSetup setup = test::plain_pair_setup();
  size_conference_map(setup, 3);
  for (int i = 0; i < 3; ++i) setup.conference_map[i] = {i + 1, std::to_string(i + 11)};
  lay_out_run(run.path, test::setup_file_bytes(setup, "THE USER"));
  Tmux tmux(run.path);
  ASSERT_TRUE(tmux.start({"-HOST"}, "vt100"));
  ASSERT_TRUE(tmux.shows("W)indows")) << tmux.capture();
  tmux.keys("C");
  ASSERT_TRUE(tmux.shows("HOST# 3 NODE# 13")) << tmux.capture();

  const std::string screen = tmux.capture(true);
  std::vector<std::string> rows;
  for (size_t at = 0; at < screen.size();) {
    const size_t end = std::min(screen.find('\n', at), screen.size());
    rows.push_back(screen.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(rows.size(), 7u) << screen;
  // The bar stands on the first text, row 5.
  const std::set<int> bar = attributes_at(rows[4], "HOST# 1 NODE# 11");
  const std::set<int> list = attributes_at(rows[5], "HOST# 2 NODE# 12");
  EXPECT_NE(bar, list) << "bar and list look the same:\n" << rows[4] << "\n" << rows[5];
  tmux.keys("\x1b");
}

}  // namespace
}  // namespace tl::reliability
