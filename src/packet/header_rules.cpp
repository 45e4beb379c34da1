/*
 * Turns a raw header block into the fields and conference the run works with, and later makes the
 * header a message or part goes out with. convert_header changes the held header once, on the way
 * in. reply_header works on a copy, so each part starts from the same held message;
 * section_rewrite and shown_going_out then take their values from that result and must come after
 * it.
 */
#include "packet/header_rules.h"

#include "packet/block_format.h"
#include "packet/subject_rule.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {
namespace {

void apply_private_rule(const HeaderRules& rules, std::string& status) {
  const int64_t mode = rules.private_mode;
  if (mode == kPrivateKept || status == "-") return;
  const bool input = rules.direction == Direction::input;
  if ((mode == kPrivateToNode && input) || (mode == kPrivateToHost && !input) ||
      mode == kPrivateBothWays) {
    status = " ";
  }
}

// The same rule as the long subject's of HEADERS.DAT, filled to the field again; in
// place, so the field keeps its room.
void apply_subject_rules(std::string& subject) {
  // The two lengths differ by the size of the prefixes, so this cuts them off the front; it relies
  // on without_reply_prefixes returning the tail of the subject.
  subject.erase(0, subject.size() - without_reply_prefixes(subject).size());
  subject.resize(kNameWidth, ' ');
}

// True when the rule replaced the name.
bool apply_sysop_rule(const HeaderRules& rules, std::string& name) {
  if (name.compare(0, 5, "SYSOP") != 0) return false;
  name = fill_cut(rules.sysop_name, kNameWidth);
  return true;
}

// Maps the conference through the pair's map: first match wins, empty entries
// are passed over. False when no entry matches.
bool map_conference(const HeaderRules& rules, int64_t& conference) {
  // A pair without a map takes each conference under its own number.
  if (rules.conference_map.empty()) return true;
  const bool input = rules.direction == Direction::input;
  // The entry is read in opposite ways: with node "12" and host 340, input turns 340 into 12, and
  // the other direction turns 12 into 340. The node side is text and goes through read_number, so
  // empty entries are skipped before that.
  for (const ConferenceEntry& entry : rules.conference_map) {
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

ConvertedHeader convert_header(const Block& block, const HeaderRules& rules, MessageHeader& h) {
  ConvertedHeader c;
  // The split fills h, so it has to come before the rules that edit its fields.
  split_header_block(block, h);
  apply_private_rule(rules, h.status_flag);
  apply_subject_rules(h.subject);
  c.block_count = read_number(h.block_count_text);
  // The casts keep a byte above 127 from turning negative where char is signed.
  c.conference = conference_from_bytes(static_cast<unsigned char>(block[123]),
                                       static_cast<unsigned char>(block[124]));
  c.origin_present = h.tail[2] == '*';
  c.renamed.from = apply_sysop_rule(rules, h.from_name);
  c.renamed.to = apply_sysop_rule(rules, h.to_name);
  c.mapped = map_conference(rules, c.conference);
  return c;
}

void reply_header(const MessageState& m, const ReplyRules& rules, ReplyHeader& out) {
  out.header = m.header;
  out.conference = m.conference_number;
  out.block_count = m.block_count;
  MessageHeader& h = out.header;
  if (m.disposition == MessageDisposition::duplicate_saved) {
    h.status_flag = "*";
    out.conference = rules.dupe_conference;
  }
  // Part number 0 means the message is not split. The subject is filled or cut to kSubjectMarkAt
  // first, so the mark stands in the same column whatever the subject's length: part 3 of "Hello"
  // gets blanks up to there, then "[3]".
  if (m.part_number != 0) {
    h.subject =
        fill_cut(h.subject, kSubjectMarkAt) + "[" + number_text_form(m.part_number).back() + "]";
  }
  if (rules.hostile) h.from_name = fill_cut(rules.account_name, kNameWidth);
}

SectionRewrite section_rewrite(const MessageState& m, const ReplyHeader& out,
                               const ReplyRules& rules, const RenamedNames& renamed) {
  SectionRewrite rewrite{.conference = out.conference,
                         .part_number = m.part_number,
                         .header_from = without_trailing_blanks(out.header.from_name),
                         .new_to = std::nullopt,
                         .new_from = std::nullopt,
                         .hostile_door = rules.hostile,
                         .duplicate_saved = m.disposition == MessageDisposition::duplicate_saved};
  if (renamed.to) rewrite.new_to = without_trailing_blanks(rules.sysop_name);
  // The account name wins over the "SYSOP" replacement, just as reply_header overwrites From last;
  // the section and the header then name the same sender.
  if (rules.hostile) {
    rewrite.new_from = without_trailing_blanks(rules.account_name);
  } else if (renamed.from) {
    rewrite.new_from = without_trailing_blanks(rules.sysop_name);
  }
  return rewrite;
}

std::optional<MessageState> shown_going_out(const MessageState& message, const ReplyHeader& out) {
  // An unsplit message or first part whose From is unchanged needs no new display.
  if (message.part_number <= 1 && out.header.from_name == message.header.from_name) {
    return std::nullopt;
  }
  MessageState shown = message;
  shown.header.from_name = out.header.from_name;
  if (message.part_number > 1) {
    shown.header.status_flag = out.header.status_flag;
    shown.conference_number = out.conference;
  }
  return shown;
}

bool is_hostile_door(int64_t effective_door_type) {
  return effective_door_type == kDoorHostile || effective_door_type == kDoorHostileNetwork;
}

}  // namespace tl
