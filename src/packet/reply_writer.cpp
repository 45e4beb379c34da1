/*
 * Appends message headers and text blocks to the reply message file and keeps the running block
 * count from which a header's byte offset follows. A header is built from ctx.message into
 * files.reply_header, shown, written and, when a section is held for the message, followed by its
 * rewritten section with that offset. The caller then supplies the rest of the blocks the header
 * counts.
 */
#include "packet/reply_writer.h"

#include <algorithm>

#include "core/error_trap.h"
#include "core/viewer.h"
#include "packet/header_rules.h"
#include "packet/headers_run.h"

namespace tl {

ReplyRules reply_rules(const Context& ctx) {
  return {.hostile = is_hostile_door(ctx.run.effective_door_type),
          .account_name = ctx.user_name,
          .dupe_conference = ctx.setup.dupe_conference,
          .sysop_name = ctx.run.sysop_name};
}

void write_reply_header(Context& ctx, RunFiles& files) {
  const MessageState& m = ctx.message;
  if (m.disposition == MessageDisposition::unmapped ||
      m.disposition == MessageDisposition::duplicate_killed)
    return;
  // Counts headers, so a message split into three parts adds three.
  ++ctx.run.messages_written;
  const ReplyRules rules = reply_rules(ctx);
  ReplyHeader& out = files.reply_header;
  reply_header(m, rules, out);
  const std::optional<MessageState> shown = shown_going_out(m, out);
  show_message(ctx, shown ? *shown : m);
  Block block;
  build_reply_header(out, block);
  if (files.reply_file) check(ctx, files.reply_file->write({block.data(), block.size()}));
  // Every message written fills the blocks its header counts.
  const int64_t offset = files.reply_blocks * static_cast<int64_t>(kBlockSize);
  // With reply_blocks at 1 a header starts at byte 128; five blocks later the next starts at 768.
  files.reply_blocks += out.block_count;
  if (files.section) {
    write_section(ctx, files, offset, section_rewrite(m, out, rules, files.renamed));
  }
}

void copy_block(Context& ctx, RunFiles& files, const Block& block) {
  Block out;
  // A select the compiler does a vector at a time, not a search and replace.
  std::transform(block.begin(), block.end(), out.begin(),
                 [](char c) { return c == '\0' ? ' ' : c; });
  check(ctx, files.reply_file->write(std::string_view(out.data(), out.size())));
}

}  // namespace tl
