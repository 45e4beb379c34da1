#pragma once

#include <string>

#include "run/context.h"

namespace tl {

void scan_first_block(Context& ctx);
void start_work_file(Context& ctx);
void finish_message(Context& ctx);
std::string build_trailer(Context& ctx);
void split_message(Context& ctx, int64_t total_blocks);
void copy_block(Context& ctx);

}  // namespace tl
