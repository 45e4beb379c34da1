#include "platform/signals.h"

#include <signal.h>

#include <cstring>
#include <initializer_list>

#include "platform/program_end.h"

namespace tl {

namespace {

// The one piece of process-wide state: a signal handler can reach nothing else.
volatile sig_atomic_t g_signal = 0;
// The end is thrown once: code that runs while the program unwinds must not meet it again.
bool g_end_thrown = false;

void record_signal(int number) {
  if (g_signal == 0) g_signal = number;
}

}  // namespace

void install_signal_handlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU}) {
    sigaction(number, &action, nullptr);
  }
  // Past a file size limit a write fails with EFBIG, a full disk the run reports and
  // cleans up after, instead of the signal ending it on the spot.
  ::signal(SIGXFSZ, SIG_IGN);
}

int pending_signal() {
  return g_signal;
}

void end_if_signalled() {
  const int number = g_signal;
  if (number != 0 && !g_end_thrown) {
    g_end_thrown = true;
    end_program(kStatusSignalBase + number);
  }
}

}  // namespace tl
