#include "packet/split_message.h"

#include "core/error_trap.h"
#include "packet/body.h"
#include "packet/message_sizes.h"
#include "packet/reply_writer.h"
#include "packet/trailer.h"
#include "packet/work_file.h"
#include "text/texts.h"

namespace tl {

namespace {

void write_continuation_block(Context& ctx, RunFiles& files) {
  const std::string text = std::string(1, kLineEnd) + "-=< Continued Next Message >=-" + kLineEnd +
                           build_trailer(trailer_rules(ctx), ctx.message.origin_present);
  check(ctx, files.reply_file->write(fill_cut(text, kBlockSize)));
}

}  // namespace

void split_message(Context& ctx, RunFiles& files, int64_t total_blocks) {
  MessageState& m = ctx.message;
  const int64_t max_size = effective_max_size(ctx.setup.max_size);
  // A part ends once a copied block reaches into the NUL fill after the text; a
  // NUL byte inside the text does not end it.
  const int64_t text_end = work_text_bytes(files);
  int64_t offset = 0;  // of the next work-file block
  int64_t used = 0;
  int64_t size = max_size;
  for (;;) {
    ++m.part_number;
    m.block_count = size;
    write_reply_header(ctx, files);
    used += size;
    bool end_reached = false;
    for (int64_t k = 0; k < size - 2; ++k) {
      read_work_block(ctx, files);
      offset += static_cast<int64_t>(kBlockSize);
      if (offset > text_end) end_reached = true;
      copy_block(ctx, files, files.work_block);
    }
    if (end_reached) {
      read_work_block(ctx, files);
      copy_block(ctx, files, files.work_block);
      check_reply_writes(ctx);
      end_message(ctx);
      return;
    }
    size = next_part_size(total_blocks, used, max_size);
    write_continuation_block(ctx, files);
  }
}

}  // namespace tl
