#include "packet/work_file.h"

#include "packet/body.h"
#include "run/error_trap.h"

namespace tl {

std::string work_file_path(const Context& ctx) {
  return ctx.paths.work_path + "TARNLINK.BUF";
}

void append_work_file(Context& ctx, std::string_view bytes) {
  ctx.files.work_file_bytes += static_cast<int64_t>(bytes.size());
  if (!ctx.files.work_out || check(ctx, ctx.files.work_out->write(bytes)) != kNoError) {
    ctx.error.error_text = "Check Work Drive. Can't Write Buffer";
    fatal_stop(ctx);
  }
}

int64_t work_text_bytes(const Context& ctx) {
  return ctx.files.work_file_bytes - kWorkFileFill;
}

int64_t effective_max_size(const Context& ctx) {
  return ctx.setup.max_size < 10 ? 999 : ctx.setup.max_size;
}

void read_work_block(Context& ctx) {
  size_t got = 0;
  FileError e = ctx.files.work_in->read(ctx.message.current_block.data(), kBlockSize, got);
  // The fill guarantees data for every block read; a short read means the file
  // is not what was written.
  if (e == kNoError && got < kBlockSize) e = kErrReadPastEnd;
  check(ctx, e);
  check_reply_writes(ctx);
}

void check_reply_writes(Context& ctx) {
  if (ctx.error.error_code == 0) return;
  ctx.error.error_text += " Get Block";
  fatal_stop(ctx);
}

void end_message(Context& ctx) {
  ctx.message.part_number = 0;
  ctx.files.work_in.reset();
}

}  // namespace tl
