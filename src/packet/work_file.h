#pragma once

#include <cstdint>

#include "run/context.h"

// What finish_message and split_message share about reading the work file back.
namespace tl {

// The NUL fill after a message's text: six blocks.
inline constexpr int64_t kWorkFileFill = 6 * static_cast<int64_t>(kBlockSize);

// Bytes of the work file before its NUL fill.
int64_t work_text_bytes(const Context& ctx);
// max_size as a conversion run uses it: below 10 a message would split without end.
int64_t effective_max_size(const Context& ctx);
// Reads the next 128 bytes of the work file into current_block. A failed or short
// read (and an error left by the previous write) ends the run with " Get Block"
// after the error's text.
void read_work_block(Context& ctx);
// Ends the run when a write of the message's blocks has failed since the last read.
void check_reply_writes(Context& ctx);
// part_number 0 and the work file closed.
void end_message(Context& ctx);

}  // namespace tl
