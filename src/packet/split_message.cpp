#include "packet/split_message.h"

#include <cmath>

#include "core/error_trap.h"
#include "packet/body.h"
#include "packet/reply_writer.h"
#include "packet/trailer.h"
#include "packet/work_file.h"
#include "text/texts.h"

namespace tl {

namespace {

// The size of the next part once a part has been written. The estimate is made
// in single precision, as the part sizes of earlier runs were.
int64_t next_part_size(int64_t total, int64_t used, int64_t max_size) {
  const int64_t remaining = total - used;
  int64_t size = max_size;
  if (remaining < max_size - 1) {
    const float extra = 2.0f * static_cast<float>(total) / static_cast<float>(max_size);
    const float estimate = static_cast<float>(remaining) + 1.0f + extra;
    size = static_cast<int64_t>(std::floor(estimate));
  }
  return size < 2 ? 3 : size;
}

void write_continuation_block(Context& ctx) {
  const std::string text =
      std::string(1, kLineEnd) + "-=< Continued Next Message >=-" + kLineEnd + build_trailer(ctx);
  check(ctx, ctx.files.reply_file->write(fill_cut(text, kBlockSize)));
}

}  // namespace

void split_message(Context& ctx, int64_t total_blocks) {
  MessageState& m = ctx.message;
  const int64_t max_size = effective_max_size(ctx);
  // A part ends once a copied block reaches into the NUL fill after the text; a
  // NUL byte inside the text does not end it.
  const int64_t text_end = work_text_bytes(ctx);
  int64_t offset = 0;  // of the next work-file block
  int64_t used = 0;
  int64_t size = max_size;
  for (;;) {
    ++m.part_number;
    m.block_count = size;
    write_reply_header(ctx);
    used += size;
    bool end_reached = false;
    for (int64_t k = 0; k < size - 2; ++k) {
      read_work_block(ctx);
      offset += static_cast<int64_t>(kBlockSize);
      if (offset > text_end) end_reached = true;
      copy_block(ctx, m.current_block);
    }
    if (end_reached) {
      read_work_block(ctx);
      copy_block(ctx, m.current_block);
      check_reply_writes(ctx);
      end_message(ctx);
      return;
    }
    size = next_part_size(total_blocks, used, max_size);
    write_continuation_block(ctx);
  }
}

}  // namespace tl
