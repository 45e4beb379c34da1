/*
 * Turns a ProgramEnd thrown by run_program into a plain return value, so the calling test carries
 * on.
 */
#include "platform/program_end.h"
#include "run/startup.h"
#include "support/test_platform.h"

namespace tl::test {

int TestPlatform::run(const std::string& command_line) {
  try {
    return run_program(platform_, command_line);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace tl::test
