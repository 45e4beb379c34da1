/*
 * Builds the console, files, commands, clock, tone and keys for the real machine and hands them
 * out as one Platform. The choice of back end is made once, during construction: a terminal
 * display brings its own keys and a bell, while otherwise a stream or silent display is paired
 * with stream keys. finish() closes whichever display was opened.
 */
#include "run/host_platform.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "archive/command_interpreter.h"
#include "platform/host_clock.h"
#include "platform/host_files.h"
#include "platform/signals.h"
#include "platform/stream_display.h"
#include "platform/stream_keys.h"
#include "platform/terminal_display.h"

namespace tl {

namespace {

// Redirecting either input or output is enough to rule the terminal out.
bool wants_terminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(0) && ::isatty(1) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

}  // namespace

// Members are built in declaration order and destroyed in reverse, so files must stay above
// commands, which is made from it.
struct HostPlatform::Impl {
  explicit Impl(const std::string& base_dir)
      : files(make_host_files(base_dir)), commands(make_host_commands(base_dir, *files)) {
    if (wants_terminal()) terminal = make_terminal_display(console);
    // Tests the pointer, not wants_terminal() again, so a null display from make_terminal_display
    // also falls back to the streams.
    if (terminal) {
      console.set_display(terminal.get());
      clock = std::make_unique<HostClock>();
      auto bell_tone = std::make_unique<HostTone>(*clock);
      bell_tone->ring_bell = [this] { terminal->ring_bell(); };
      tone = std::move(bell_tone);
    } else {
      if (is_null_device(1)) {
        silent = std::make_unique<SilentDisplay>();
        console.set_display(silent.get());
      } else {
        stream = std::make_unique<StreamDisplay>(console, 1);
        console.set_display(stream.get());
      }
      stream_keys = std::make_unique<StreamKeys>(0);
      clock = std::make_unique<StreamClock>();
      tone = std::make_unique<StreamTone>();
    }
    // Comes last because keys() and the dereferences need the objects chosen above.
    platform =
        std::make_unique<Platform>(Platform{console, keys(), *clock, *tone, *files, *commands});
  }

  Keys& keys() { return terminal ? terminal->keys() : static_cast<Keys&>(*stream_keys); }

  void finish() {
    if (terminal) terminal->finish();
    if (stream) stream->finish();
  }

  Console console;
  std::unique_ptr<Files> files;
  std::unique_ptr<Commands> commands;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Tone> tone;
  std::unique_ptr<TerminalDisplay> terminal;
  std::unique_ptr<StreamDisplay> stream;
  std::unique_ptr<SilentDisplay> silent;
  std::unique_ptr<StreamKeys> stream_keys;
  std::unique_ptr<Platform> platform;
};

HostPlatform::HostPlatform(const std::string& base_dir) {
  install_signal_handlers();
  // A reader that goes away must not kill a run half way; its lines are dropped.
  ::signal(SIGPIPE, SIG_IGN);
  impl_ = std::make_unique<Impl>(base_dir);
}

HostPlatform::~HostPlatform() {
  // main has already called finish() by then on its normal path, so the displays must bear a
  // second call.
  if (impl_) impl_->finish();
}

Platform& HostPlatform::platform() {
  return *impl_->platform;
}

void HostPlatform::finish() {
  impl_->finish();
}

}  // namespace tl
