// The control file reader on any bytes: whatever the packet's CONTROL.DAT holds, the
// new setup has a 25-character host sysop, a bounded host tag and one empty entry.

#include "fuzz_support.h"
#include "setup/host_setup.h"

using namespace tl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TestPlatform& tp = fuzz::fresh_platform();
  tp.write_file("CONTROL.DAT", fuzz::as_text(data, size));
  Context ctx{tp.platform()};
  if (fuzz::ends_program([&] { read_control_file(ctx); })) return 0;
  const ConversionSetup& s = ctx.setup;
  if (s.host_sysop.size() != 25) fuzz::fail("host sysop is not 25 characters");
  if (s.host_tag.size() > 70 + 1 + 12) fuzz::fail("host tag is longer than name, blank and phone");
  if (s.conference_count() != 1 || s.conference_map[0].node_conference != kEmptyConference)
    fuzz::fail("a new setup does not hold exactly one empty entry");
  if (s.max_size != 999) fuzz::fail("a new setup's max size is not 999");
  if (s.node_sysop != ctx.user_name) fuzz::fail("node sysop differs from the user name");
  return 0;
}
