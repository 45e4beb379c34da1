// The setup loader on any bytes. A setup that loads is saved, loaded and saved
// again: the two saved files must be the same bytes.

#include "fuzz_support.h"
#include "setup/setup_file.h"

using namespace tl;

namespace {

// Loads HOST.CFG into a fresh context and saves it again; false when it would not load.
bool load_and_save(test::TestPlatform& tp, std::string& saved) {
  Context ctx{tp.platform()};
  if (load_setup(ctx, "HOST") != kNoError) return false;
  save_setup(ctx, "HOST");
  saved = tp.read_file("HOST.CFG");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TestPlatform& tp = fuzz::fresh_platform();
  tp.write_file("HOST.CFG", fuzz::as_text(data, size));
  std::string first, second;
  bool loaded = false;
  if (fuzz::ends_program([&] { loaded = load_and_save(tp, first); }) || !loaded) return 0;
  if (fuzz::ends_program([&] { loaded = load_and_save(tp, second); }))
    fuzz::fail("loading a saved setup ends the program");
  if (!loaded) fuzz::fail("a saved setup does not load");
  if (first != second) fuzz::fail("a saved setup changes when loaded and saved again");
  return 0;
}
