#pragma once

#include <cstdint>

#include "core/context.h"
#include "packet/run_files.h"

namespace tl {

// Writes the message held in the work file as parts of at most the pair's max
// size, each with its own header ("[n]" in the subject) and, but for the last, a
// "Continued Next Message" block with the trailer. total_blocks is the whole
// message's block count, from which the last parts' sizes are estimated.
void split_message(Context& ctx, RunFiles& files, int64_t total_blocks);

}  // namespace tl
