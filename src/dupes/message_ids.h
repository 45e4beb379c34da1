#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dupe_table.h"

// The message ids a sending system sent, beside its duplicate table: with them
// the duplicate test of a message that carries an id is exact.
namespace tl {

// Entries kept per sending system; the oldest give way.
inline constexpr size_t kMaxMessageIds = 100000;
// Entries found by their key: the newest only, since the keys of the 500-slot table
// are the newest keys stored. A key recorded before them is tested by itself.
inline constexpr size_t kKeyedIds = 4096;

// One recorded message. From, date and time and the duplicate key are kept as
// digests: the id and the conference are compared whole, so a digest can only
// ever match a message that has the same id in the same conference.
struct MessageIdEntry {
  int64_t conference = 0;
  uint64_t stamp = 0;       // digest of the header's From, date and time
  uint64_t key_digest = 0;  // digest of its duplicate key
  std::string id;
};

// Oldest first. The lookups hold the sequence number of the newest entry per
// digest; entry n is entries[n - first].
struct MessageIdTable {
  std::deque<MessageIdEntry> entries;
  uint64_t first = 0;
  std::unordered_map<uint64_t, uint64_t> by_message;  // conference, id and stamp
  std::unordered_map<uint64_t, uint64_t> by_key;      // the newest kKeyedIds entries
};

// What the duplicate test looks at. The conference is the mapped one; From is the
// header's after its rules, as the duplicate key takes it.
struct MessageFacts {
  std::string_view id;  // empty when the message carries none
  int64_t conference = 0;
  std::string_view from_name;
  std::string_view msg_date;
  std::string_view msg_time;
  std::string_view key;
};

enum class IdVerdict {
  fresh,
  // Its key is in the table, but the message recorded with that key had another id.
  fresh_lookalike,
  duplicate_by_id,
  duplicate_by_key,
};

uint64_t message_stamp(std::string_view from_name, std::string_view msg_date,
                       std::string_view msg_time);
uint64_t key_digest(std::string_view key);

// Duplicate when a message of the same id, conference, From, date and time was
// recorded; otherwise by the key table, except that a key recorded with another
// id than the message's own is a look-alike, not a duplicate. Without an id on
// either side the key alone decides.
IdVerdict judge_duplicate(const MessageFacts& message, const MessageIdTable& ids,
                          const DupeTable& keys);
// True when the verdict stores the message's key in the key table.
inline bool stores_key(IdVerdict verdict) {
  return verdict == IdVerdict::fresh;
}
// Records the id of a message judged (when it carries one and is not known by it).
void record_message_id(const MessageFacts& message, IdVerdict verdict, MessageIdTable& ids);
// Appends an entry as the newest, the oldest giving way past kMaxMessageIds.
void add_message_id(MessageIdTable& ids, MessageIdEntry entry);

}  // namespace tl
