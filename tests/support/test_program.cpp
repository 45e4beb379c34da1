#include "run/startup.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl::test {

int TestPlatform::run(const std::string& command_line) {
  int status = 0;
  const int ended = ending_status([&] { status = run_program(platform_, command_line); });
  return ended == -1 ? status : ended;
}

}  // namespace tl::test
