// The duplicate file loader on any bytes. The table it loads is saved and loaded
// again: every key must come back byte for byte, in its slot.

#include "dupes/dupe_check.h"
#include "dupes/dupe_file.h"
#include "fuzz_support.h"

using namespace tl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TestPlatform& tp = fuzz::fresh_platform();
  tp.write_file("HOST.DUP", fuzz::as_text(data, size));
  Context ctx{tp.platform()};
  ctx.run.source_id = "HOST";
  try {
    load_dupe_file(ctx);
    save_dupe_file(ctx);
  } catch (const ProgramEnd&) {
    return 0;
  }
  Context again{tp.platform()};
  again.run.source_id = "HOST";
  try {
    load_dupe_file(again);
  } catch (const ProgramEnd&) {
    fuzz::fail("loading a saved duplicate file ends the program");
  }
  if (again.dupes.slots != ctx.dupes.slots)
    fuzz::fail("a saved duplicate table reads back changed");
  return 0;
}
