// Not built yet.
#include "dupes/dupes.h"

namespace tl {
std::string dupe_key(Context&) { return {}; }
void check_duplicate(Context&) {}
void load_dupe_file(Context&) {}
void save_dupe_file(Context&) {}
}  // namespace tl
