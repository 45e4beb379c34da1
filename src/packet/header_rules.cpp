#include "packet/header_rules.h"

#include "core/error_trap.h"
#include "core/viewer.h"
#include "packet/block_format.h"
#include "packet/message_file.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {
namespace {

constexpr size_t kNameWidth = 25;

void apply_private_rule(Context& ctx, std::string& status) {
  const int64_t mode = ctx.setup.private_mode;
  if (mode == kPrivateKept || status == "-") return;
  const bool input = ctx.run.direction == Direction::input;
  if ((mode == kPrivateToNode && input) || (mode == kPrivateToHost && !input) ||
      mode == kPrivateBothWays) {
    status = " ";
  }
}

void apply_subject_rules(std::string& subject) {
  if (upper_az(subject.substr(0, 4)) == "RE: ") subject = fill_cut(subject.substr(4), kNameWidth);
  if (subject.compare(0, 3, "(R)") == 0) subject = fill_cut(subject.substr(3), kNameWidth);
}

void apply_sysop_rule(const Context& ctx, std::string& name) {
  if (name.compare(0, 5, "SYSOP") == 0) name = fill_cut(ctx.run.sysop_name, kNameWidth);
}

// Maps the conference through the pair's map: first match wins, empty entries
// are passed over. False when no entry matches.
bool map_conference(const Context& ctx, int64_t& conference) {
  if (ctx.setup.conference_count() == 0) return true;
  const bool input = ctx.run.direction == Direction::input;
  for (const ConferenceEntry& entry : ctx.setup.conference_map) {
    if (entry.node_conference == kEmptyConference) continue;
    if (input && entry.host_conference == conference) {
      conference = read_number(entry.node_conference);
      return true;
    }
    if (!input && read_number(entry.node_conference) == conference) {
      conference = entry.host_conference;
      return true;
    }
  }
  return false;
}

}  // namespace

void read_message_header(Context& ctx) {
  MessageState& m = ctx.message;
  MessageHeader& h = m.header;
  const size_t got = read_message_block(ctx);
  const Block& block = m.block_buffer;
  split_header_block(block, h);
  m.disposition = MessageDisposition::normal;
  m.to_line_present = false;
  m.to_line.clear();
  m.part_number = 0;
  m.block_index = 1;
  if (got < kBlockSize) {
    // What is left of the file cannot hold a header: the messages have ended.
    m.block_count = 0;
    m.conference_number = 0;
    m.origin_present = false;
    m.author_name = h.from_name;
    return;
  }

  apply_private_rule(ctx, h.status_flag);
  apply_subject_rules(h.subject);
  m.block_count = read_number(h.block_count_text);
  m.conference_number = conference_from_bytes(static_cast<unsigned char>(block[123]),
                                              static_cast<unsigned char>(block[124]));
  m.origin_present = h.tail[2] == '*';
  apply_sysop_rule(ctx, h.from_name);
  apply_sysop_rule(ctx, h.to_name);
  m.author_name = h.from_name;

  if (!map_conference(ctx, m.conference_number)) {
    m.disposition = MessageDisposition::unmapped;
  } else if (!conference_fits(m.conference_number)) {
    show_unfit_conference(ctx, m.conference_number);
    m.disposition = MessageDisposition::unmapped;
  }
}

void write_reply_header(Context& ctx) {
  MessageState& m = ctx.message;
  MessageHeader& h = m.header;
  if (m.disposition == MessageDisposition::unmapped ||
      m.disposition == MessageDisposition::duplicate_killed)
    return;
  ++ctx.run.messages_written;
  show_message(ctx);
  if (m.disposition == MessageDisposition::duplicate_saved) {
    h.status_flag = "*";
    m.conference_number = ctx.setup.dupe_conference;
  }
  if (m.part_number != 0) {
    h.subject = fill_cut(h.subject, 22) + "[" + number_text_form(m.part_number).back() + "]";
  }
  Block out;
  build_reply_header(m, out);
  if (ctx.files.reply_file) check(ctx, ctx.files.reply_file->write({out.data(), out.size()}));
}

bool is_hostile_door(const Context& ctx) {
  return ctx.run.effective_door_type == kDoorHostile ||
         ctx.run.effective_door_type == kDoorHostileNetwork;
}

void apply_hostile_from(Context& ctx) {
  if (is_hostile_door(ctx)) ctx.message.header.from_name = fill_cut(ctx.user_name, kNameWidth);
}

}  // namespace tl
