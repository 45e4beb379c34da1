// Not built yet.
#include "packet/body.h"

namespace tl {
void scan_first_block(Context&) {}
void start_work_file(Context&) {}
void finish_message(Context&) {}
std::string build_trailer(Context&) { return {}; }
void split_message(Context&, int64_t) {}
void copy_block(Context&) {}
}  // namespace tl
