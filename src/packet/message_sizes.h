#pragma once

#include <cstdint>

// How many blocks a written message takes, and the parts a long one is split into.
namespace tl {

// max_size as a conversion run uses it: below 10 a message would split without end.
int64_t effective_max_size(int64_t max_size);
// The written block count of a message read with read_count blocks whose text and
// trailer take text_bytes: one block more than was read, or more when the lead-in
// lines and the trailer need it, but never more than a few blocks more.
int64_t written_block_count(int64_t read_count, int64_t text_bytes);
// The size of the next part of a message of total blocks once parts of used blocks
// have been written.
int64_t next_part_size(int64_t total, int64_t used, int64_t max_size);

}  // namespace tl
