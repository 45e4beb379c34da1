#pragma once

#include <string>
#include <string_view>

#include "run/context.h"

namespace tl {

void scan_first_block(Context& ctx);
void start_work_file(Context& ctx);
void finish_message(Context& ctx);
std::string build_trailer(Context& ctx);
// build_trailer's text appended to out, which keeps its room from message to message.
void append_trailer(Context& ctx, std::string& out);
void split_message(Context& ctx, int64_t total_blocks);
void copy_block(Context& ctx);

// work_path + "TARNLINK.BUF".
std::string work_file_path(const Context& ctx);
// Appends bytes to the run's work file. A failed write ends the run with "Check
// Work Drive. Can't Write Buffer": a work file with a gap would re-block the
// message wrongly.
void append_work_file(Context& ctx, std::string_view bytes);

}  // namespace tl
