#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "run/command_line_text.h"
#include "run/host_platform.h"
#include "run/information.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  // Answered before the paths file, the lock or the terminal are touched, so both
  // work anywhere and change nothing.
  if (const auto text = tl::information_text(std::vector<std::string>(argv + 1, argv + argc))) {
    std::fputs(text->c_str(), stdout);
    return std::fflush(stdout) == 0 ? tl::kStatusDone : tl::kStatusFailed;
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  // Every way out passes through finish(), so the terminal is always given back.
  tl::HostPlatform host;
  int status = tl::kStatusFailed;
  std::string failure;
  // run_program catches the program's end itself; only a failure outside it lands here.
  try {
    status = tl::run_program(host.platform(), tl::command_line_text(command_line));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  host.finish();
  if (!failure.empty()) std::fprintf(stderr, "tarnlink: %s\n", failure.c_str());
  return status;
}
