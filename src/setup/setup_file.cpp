// Not built yet.
#include "setup/setup_file.h"

namespace tl {
bool load_setup(Context&, const std::string&) { return false; }
void save_setup(Context&, const std::string&) {}
void size_conference_map(ConversionSetup& setup, int64_t count) { setup.conference_map.assign(count, {}); setup.conference_lines.assign(count, {}); }
}  // namespace tl
