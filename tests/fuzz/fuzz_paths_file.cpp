// The paths file reader on any bytes: it never fails to end, and a file it had to
// upgrade reads back as the values it was upgraded from.

#include "fuzz_support.h"
#include "setup/paths_file.h"

using namespace tl;

namespace {

bool same_paths(const Context& a, const Context& b) {
  return a.paths.qwk_path == b.paths.qwk_path && a.paths.rep_path == b.paths.rep_path &&
         a.paths.work_path == b.paths.work_path && a.paths.last_node_tag == b.paths.last_node_tag &&
         a.paths.last_node_id == b.paths.last_node_id && a.paths.reserved == b.paths.reserved &&
         a.user_name == b.user_name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TestPlatform& tp = fuzz::fresh_platform();
  Context ctx{tp.platform()};
  fuzz::MemoryInput file(fuzz::as_text(data, size));
  if (fuzz::ends_program([&] { read_paths_file(ctx, file); })) return 0;
  if (!tp.exists("TARNLINK.DAT")) return 0;

  const std::string written = tp.read_file("TARNLINK.DAT");
  if (test::count_of(written, "\r\n") < 12)
    fuzz::fail("an upgraded paths file has fewer than twelve lines");

  Context again{tp.platform()};
  fuzz::MemoryInput reread(written);
  if (fuzz::ends_program([&] { read_paths_file(again, reread); }))
    fuzz::fail("an upgraded paths file ends the program when read again");
  if (again.error.error_code != 0) fuzz::fail("an upgraded paths file reads with an error");
  if (!same_paths(ctx, again)) fuzz::fail("an upgraded paths file reads back different values");
  return 0;
}
