#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "dupes/message_ids.h"

// <source id>.MID, the message ids of a sending system, beside its .DUP. Text lines
// ended by CR LF:
//   1        number text form of the entries, then " Ids" (informative)
//   2        source id (informative)
//   3 on     one entry a line, oldest first:
//            <conference> <stamp> <key digest> <id>
// conference in decimal; stamp (From, date and time of the header) and key digest
// as 16 lower-case hex digits each; the id as it came, a byte below 0x20, 0x7F or
// "%" written as "%" and two hex digits. A line that does not read so is passed over.
namespace tl {

std::string message_id_line(const MessageIdEntry& entry);
std::optional<MessageIdEntry> parse_message_id_line(std::string_view line);

// Fills ids from <source id>.MID, keeping its newest kMaxMessageIds entries; no file
// yet is an empty table, one that is there but cannot be read stops the run.
void load_message_id_file(Context& ctx, MessageIdTable& ids);
// Writes the table into the new <source id>.MID, which takes the old one's place
// only when placed; dropped unplaced, it leaves the old file. A failure stops the
// run, and the old file stays.
std::unique_ptr<OutputFile> write_message_id_file(Context& ctx, const MessageIdTable& ids);
void place_message_id_file(Context& ctx, OutputFile& file);
// Both at once.
void save_message_id_file(Context& ctx, const MessageIdTable& ids);

}  // namespace tl
