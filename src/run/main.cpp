#include <string>

#include "platform/host_platform.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  tl::HostPlatform host;
  const int status = tl::run_program(host.platform(), command_line);
  host.finish();
  return status;
}
