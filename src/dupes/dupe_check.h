#pragma once

#include <cstdint>
#include <string>

#include "core/dupe_table.h"
#include "core/message.h"
#include "dupes/message_ids.h"

// The duplicate check, as values: a message's key, and the verdict of the table on
// it. The table is read from and saved to its file by dupe_file.h; the conversion
// run counts and shows what the verdict says.
namespace tl {

// The key of a message: the first 8 bytes of its From, then three sums over its
// keyed header fields, its block count and its first body block. Never holds CR
// LF, which ends the lines of the duplicate file.
std::string dupe_key(const MessageState& message, const Block& first_body);

struct DupeVerdict {
  bool seen = false;  // the key was in the table, or the id recorded
  MessageDisposition disposition = MessageDisposition::normal;
  bool by_id = false;  // seen by its id
};

// Looks the key up in the table and adds it when it is new (the oldest key gives
// way when the table is full). A message seen before is dropped or saved apart by
// the run's duplicate mode.
DupeVerdict dupe_verdict(DupeTable& table, const std::string& key, int64_t dupe_checking);
// The same with the message ids recorded beside the table (judge_duplicate): the
// key is added only when the message is fresh, and its id is recorded.
DupeVerdict dupe_verdict(DupeTable& table, MessageIdTable& ids, const MessageFacts& facts,
                         int64_t dupe_checking);

}  // namespace tl
