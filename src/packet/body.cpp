/*
 * Carries a message body through the work file into the reply. start_work_file examines the first
 * body block and may put lines of its own into the work file; finish_message adds the last block
 * and the trailer, settles the block count, then reads the work file back into one reply or hands
 * it to split_message. The two share ctx.message: the To line found at the start also decides at
 * the end whether the message may be split.
 */
#include "packet/body.h"

#include <algorithm>
#include <array>

#include "core/error_trap.h"
#include "core/viewer.h"
#include "packet/header_rules.h"
#include "packet/message_sizes.h"
#include "packet/reply_writer.h"
#include "packet/split_message.h"
#include "packet/trailer.h"
#include "packet/work_file.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {

TrailerRules trailer_rules(Context& ctx) {
  RunState& run = ctx.run;
  // Worked out at the first call and kept in the run for later messages; while it is empty it is
  // worked out again.
  if (run.tear_line.empty()) run.tear_line = run_tear_line(run.direction, ctx.setup.fido_setup);
  return {.tear_line = run.tear_line,
          .origin_tag = run.origin_tag,
          .effective_door_type = run.effective_door_type};
}

void scan_first_block(Context& ctx, const Block& first_body) {
  MessageState& m = ctx.message;
  // Set afresh for each first block, so that a To line found earlier does not count for this
  // message.
  m.to_line_present = false;
  m.to_line.clear();
  const std::string_view block(first_body.data(), kBlockSize);
  if (block.starts_with("NOECHO")) {
    m.disposition = MessageDisposition::noecho;
    show_message(ctx, m);
  }
  if (upper_az(block.substr(0, 3)) == "TO:") {
    m.to_line_present = true;
    // Cut before the first line end; without one in the block, find gives npos and the whole block
    // is taken.
    m.to_line = std::string(block.substr(0, block.find(kLineEnd)));
  }
}

void start_work_file(Context& ctx, RunFiles& files, const Block& first_body) {
  scan_first_block(ctx, first_body);
  if (!is_hostile_door(ctx.run.effective_door_type)) return;
  const MessageState& m = ctx.message;
  const std::string author = without_trailing_blanks(m.author_name);
  if (author == without_trailing_blanks(ctx.user_name)) return;
  // The To line goes ahead of the forward line. Its line end was cut off by scan_first_block and
  // is added back here.
  if (m.to_line_present) append_work_file(ctx, files, m.to_line + kLineEnd);
  append_work_file(ctx, files, ctx.setup.forward_text + " " + author + kLineEnd);
}

namespace {

// The last block up to its last byte that is neither blank nor NUL; the first
// byte always stays.
std::string_view kept_text(const Block& block) {
  size_t end = kBlockSize;
  while (end > 1 && (block[end - 1] == ' ' || block[end - 1] == '\0')) --end;
  return std::string_view(block.data(), end);
}

}  // namespace

void finish_message(Context& ctx, RunFiles& files, const Block& last) {
  MessageState& m = ctx.message;
  std::string& tail = files.work_tail;
  tail.assign(kept_text(last));
  append_trailer(trailer_rules(ctx), m.origin_present, tail);
  if (m.disposition == MessageDisposition::duplicate_saved) {
    tail += "<DUPE> from conf";
    tail += number_text_form(m.conference_number);
    tail += kLineEnd;
  }
  const int64_t written = files.work_file->size();
  // The count is settled from the full tail, before the cut below, because the room left for the
  // tail is worked out from it.
  m.block_count = written_block_count(m.block_count, written + static_cast<int64_t>(tail.size()));
  // Text past the written blocks would reach the reply through the parts of a split
  // message, so it is not written at all.
  const int64_t room = (m.block_count - 1) * static_cast<int64_t>(kBlockSize) - written;
  // block_count includes the header, hence the minus 1: with a count of 3, 128-byte blocks and 200
  // bytes written, room is 2 * 128 - 200 = 56 and a longer tail is cut there. The clamp turns a
  // negative room into 0 and keeps resize from lengthening a shorter tail.
  tail.resize(static_cast<size_t>(std::clamp<int64_t>(room, 0, tail.size())));
  append_work_file(ctx, files, tail);
  // These zero bytes are appended after the size was taken, so they do not add to block_count.
  static constexpr std::array<char, kWorkFileFill> kFill{};
  append_work_file(ctx, files, std::string_view(kFill.data(), kFill.size()));
  begin_read_back(ctx, files);

  // All three conditions must hold: for a hostile door, or with a To line, the message goes out in
  // one piece however long it is.
  if (!is_hostile_door(ctx.run.effective_door_type) && !m.to_line_present &&
      m.block_count > effective_max_size(ctx.setup.max_size)) {
    split_message(ctx, files, m.block_count);
    return;
  }
  // A failed header write is not cleared here: the first block read reports it.
  write_reply_header(ctx, files);
  // Starts at 2 because the header just written is block 1: a count of 5 copies four body blocks,
  // a count of 1 none.
  for (int64_t k = 2; k <= m.block_count; ++k) {
    read_work_block(ctx, files);
    copy_block(ctx, files, files.work_block);
  }
  // The loop looks at no result of copy_block; the writes are checked once here, before the
  // message is ended.
  check_reply_writes(ctx);
  end_message(ctx);
}

}  // namespace tl
