#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversion_setup.h"
#include "core/direction.h"
#include "core/message.h"
#include "packet/block_format.h"
#include "packet/headers_dat_section.h"

// The header conversion, as values: the rules an incoming header goes through, and
// the header each message (or part) goes out with. Nothing here reads a file or
// draws; the conversion run does both (reply_writer.h).
namespace tl {

// What the incoming rules need of the run, settled once per run.
struct HeaderRules {
  Direction direction = Direction::input;
  int64_t private_mode = kPrivateKept;
  ConferenceMap conference_map;
  std::string sysop_name;  // what a From or To of "SYSOP" becomes
};

// Which names of the header the "SYSOP" rule replaced.
struct RenamedNames {
  bool from = false;
  bool to = false;
};

// What a whole header block gives beside its fields, after the incoming rules.
struct ConvertedHeader {
  int64_t block_count = 0;
  int64_t conference = 0;  // after mapping
  bool mapped = true;      // false when no entry of the map takes the conference
  bool origin_present = false;
  RenamedNames renamed;
};

// Splits a whole header block into header and applies the private, "RE: " and
// "SYSOP" rules and the conference map. Every field of header is set, in place, so
// its strings keep their room from message to message.
ConvertedHeader convert_header(const Block& block, const HeaderRules& rules, MessageHeader& header);

// What the outgoing header needs of the run.
struct ReplyRules {
  bool hostile = false;           // mail goes out under the account's own name
  std::string_view account_name;  // the account's user name, the run's own
  int64_t dupe_conference = 0;    // where saved duplicates go
  std::string_view sysop_name;    // what a From or To of "SYSOP" became
};

// The one place an outgoing header is made: a saved duplicate goes private into the
// dupe conference, a part's subject ends in "[n]", a hostile door's mail goes out
// under the account's name. Every field of out is set, its strings keeping their room.
void reply_header(const MessageState& message, const ReplyRules& rules, ReplyHeader& out);

// The rewrite of the HEADERS.DAT section of a header going out: the values the
// header rules decided for it (out is reply_header's), the names in full.
SectionRewrite section_rewrite(const MessageState& message, const ReplyHeader& out,
                               const ReplyRules& rules, const RenamedNames& renamed);

// What the viewer shows in place of the held message as it or a part of it goes
// out, when that differs: the From it goes out under and, from the second part on,
// the status and conference the first part went out with.
std::optional<MessageState> shown_going_out(const MessageState& message, const ReplyHeader& out);

// Door types 1 and 3 forward outgoing mail under the account's own name.
bool is_hostile_door(int64_t effective_door_type);

}  // namespace tl
