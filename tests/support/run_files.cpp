#include "support/run_files.h"

#include <stdexcept>

#include "setup/paths_file.h"
#include "setup/setup_file.h"
#include "support/test_platform.h"

namespace tl::test {
namespace {

// One platform for every file built, so a fuzz target does not make a directory per input.
TestPlatform& scratch() {
  static TestPlatform* tp = new TestPlatform;
  return *tp;
}

}  // namespace

std::string setup_file_bytes(const ConversionSetup& setup, const std::string& user_name) {
  Context ctx{scratch().platform()};
  ctx.setup = setup;
  ctx.user_name = user_name;
  save_setup(ctx, "RUN");
  if (ctx.error.error_code != 0) throw std::runtime_error("cannot build a setup file");
  return scratch().read_file("RUN.CFG");
}

std::string paths_file_bytes(const PathsFile& paths, const std::string& user_name) {
  Context ctx{scratch().platform()};
  ctx.paths = paths;
  ctx.user_name = user_name;
  write_paths_file(ctx);
  if (ctx.error.error_code != 0) throw std::runtime_error("cannot build a paths file");
  return scratch().read_file("TARNLINK.DAT");
}

}  // namespace tl::test
