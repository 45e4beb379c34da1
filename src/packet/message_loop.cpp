#include "packet/message_loop.h"

#include <string_view>

#include "core/error_trap.h"
#include "core/viewer.h"
#include "dupes/dupe_check.h"
#include "packet/block_format.h"
#include "packet/body.h"
#include "packet/header_damage.h"
#include "packet/header_rules.h"
#include "packet/headers_run.h"
#include "packet/message_file.h"
#include "packet/message_id_run.h"
#include "packet/packet_damage.h"
#include "packet/work_file.h"

namespace tl {
namespace {

void append_work_block(Context& ctx, RunFiles& files, const Block& block) {
  append_work_file(ctx, files, std::string_view(block.data(), block.size()));
}

// Looks only where a line end is, rather than matching at every byte.
bool holds_origin_line(const Block& block) {
  return std::string_view(block.data(), block.size()).find("\xE3 * Orig") != std::string_view::npos;
}

// Reads the blocks of a message that is not written, up to the file's end at most.
void skip_message(Context& ctx, RunFiles& files) {
  MessageState& m = ctx.message;
  for (m.block_index = 3; m.block_index <= m.block_count; ++m.block_index) {
    if (message_file_ended(files)) return;
    read_message_block(ctx, files);
  }
}

// Body blocks 3 and later: each goes to the work file, the last to finish_message.
void copy_body(Context& ctx, RunFiles& files) {
  MessageState& m = ctx.message;
  const Block& block = files.message_block;
  append_work_block(ctx, files, block);
  // Also catches an error left by the stages before.
  if (error_recorded(ctx)) work_file_failed(ctx);
  for (m.block_index = 3;; ++m.block_index) {
    read_message_block(ctx, files);
    if (holds_origin_line(block)) m.origin_present = true;
    // A message cut short by the end of the file ends with the blocks it has.
    if (m.block_index < m.block_count && message_file_ended(files)) m.block_count = m.block_index;
    if (m.block_index >= m.block_count) {
      finish_message(ctx, files, block);
      return;
    }
    append_work_block(ctx, files, block);
  }
}

// Judges the message by its key (and its id); the run counts and shows a duplicate.
void check_duplicate(Context& ctx, RunFiles& files, const Block& first_body) {
  MessageState& m = ctx.message;
  const DupeVerdict verdict = judge_held_message(ctx, files, dupe_key(m, first_body));
  if (!verdict.seen) return;
  ++ctx.run.duplicates_found;
  m.disposition = verdict.disposition;
  if (m.disposition == MessageDisposition::duplicate_killed) show_message(ctx, m);
}

void convert_message(Context& ctx, RunFiles& files) {
  MessageState& m = ctx.message;
  const Block& first_body = files.message_block;
  m.block_index = 2;
  if (read_message_block(ctx, files) == 0) return;  // a header with no body after it
  if (ctx.run.dupe_checking != kDupesOff && m.disposition == MessageDisposition::normal) {
    check_duplicate(ctx, files, first_body);
  }
  // The duplicate key has taken the block count as read; a message the file
  // cuts short is converted with the blocks that exist.
  if (m.block_count > 2 && message_file_ended(files)) m.block_count = 2;

  if (m.disposition == MessageDisposition::unmapped ||
      m.disposition == MessageDisposition::duplicate_killed) {
    skip_message(ctx, files);
    return;
  }

  clear_error(ctx);  // the message's failures are judged from here
  restart_work_file(files);
  start_work_file(ctx, files, first_body);
  if (m.disposition == MessageDisposition::duplicate_saved &&
      !conference_fits(ctx.setup.dupe_conference)) {
    show_unfit_conference(ctx, ctx.setup.dupe_conference);
    skip_message(ctx, files);
    return;
  }
  if (m.block_count == 2) {
    finish_message(ctx, files, first_body);
    return;
  }
  copy_body(ctx, files);
}

HeaderRules header_rules(const Context& ctx) {
  return {.direction = ctx.run.direction,
          .private_mode = ctx.setup.private_mode,
          .conference_map = ctx.setup.conference_map,
          .sysop_name = ctx.run.sysop_name};
}

// Starts the held message, its header converted into it already.
void start_message(MessageState& m, const ConvertedHeader& converted) {
  m.block_count = converted.block_count;
  m.conference_number = converted.conference;
  m.origin_present = converted.origin_present;
  m.author_name = m.header.from_name;
  m.disposition = converted.mapped ? MessageDisposition::normal : MessageDisposition::unmapped;
  m.to_line_present = false;
  m.to_line.clear();
  m.part_number = 0;
  m.block_index = 1;
}

// Filler ends the messages quietly, damage says so; neither is a message.
bool header_starts_message(Context& ctx, const RunFiles& files) {
  const HeaderBlockCheck check =
      check_header_block(files.message_block, files.header_offset, files.message_size);
  if (check.kind == HeaderBlockKind::damaged) report_damage(ctx, files, check.damage);
  return check.kind == HeaderBlockKind::message;
}

void convert_each_message(Context& ctx, RunFiles& files) {
  MessageState& m = ctx.message;
  m.disposition = MessageDisposition::normal;
  const HeaderRules rules = header_rules(ctx);
  for (;;) {
    files.header_offset = files.message_read;
    // What is left of the file cannot hold a header: the messages have ended.
    if (read_message_block(ctx, files) < kBlockSize) return;
    if (!header_starts_message(ctx, files)) return;
    // Into the held message's own header, whose fields keep their room.
    const ConvertedHeader converted = convert_header(files.message_block, rules, m.header);
    read_section(ctx, files);
    files.renamed = converted.renamed;
    start_message(m, converted);
    if (m.disposition == MessageDisposition::normal && !conference_fits(m.conference_number)) {
      show_unfit_conference(ctx, m.conference_number);
      m.disposition = MessageDisposition::unmapped;
    }
    ++ctx.run.headers_read;
    if (m.disposition == MessageDisposition::unmapped) ++ctx.run.unmapped;
    if (m.block_count >= 2) convert_message(ctx, files);
    if (message_file_ended(files)) return;
  }
}

}  // namespace

void convert_messages(Context& ctx, RunFiles& files) {
  convert_each_message(ctx, files);
  // What follows the messages (the status message) has no section.
  files.section.reset();
}

}  // namespace tl
