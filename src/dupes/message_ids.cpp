/*
 * Judges whether a message was met before and keeps the ids this rests on. judge_duplicate changes
 * nothing: it tries the id first, then the key table, and uses the ids recorded by key to tell
 * look-alikes apart. record_message_id comes after it and needs its verdict. Entries are known by
 * running numbers, not by their place in the deque, so the lookups stay right when the front is
 * dropped.
 */
#include "dupes/message_ids.h"

#include <algorithm>

#include "dupes/key_table.h"

namespace tl {
namespace {

// FNV-1a, 64 bits: a stable digest, the same on every machine and in every run.
constexpr uint64_t kFnvBasis = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

uint64_t digest_more(uint64_t digest, std::string_view bytes) {
  for (char c : bytes) {
    digest ^= static_cast<unsigned char>(c);
    digest *= kFnvPrime;
  }
  return digest;
}

// Each part ends with its length, so that no two lists of parts digest alike by
// moving bytes from one part to the next.
uint64_t digest_part(uint64_t digest, std::string_view part) {
  digest = digest_more(digest, part);
  return digest_more(digest, std::to_string(part.size()) + ";");
}

uint64_t message_digest(int64_t conference, std::string_view id, uint64_t stamp) {
  uint64_t digest = digest_part(kFnvBasis, std::to_string(conference));
  digest = digest_part(digest, id);
  return digest_part(digest, std::to_string(stamp));
}

const MessageIdEntry* newest(const MessageIdTable& ids,
                             const std::unordered_map<uint64_t, uint64_t>& lookup,
                             uint64_t digest) {
  const auto found = lookup.find(digest);
  if (found == lookup.end()) return nullptr;
  // With first at 10, number 12 is entries[2]. This needs every number in a lookup to belong to an
  // entry still held, which forget sees to before an entry is dropped.
  return &ids.entries[found->second - ids.first];
}

void forget(std::unordered_map<uint64_t, uint64_t>& lookup, uint64_t digest, uint64_t number) {
  const auto found = lookup.find(digest);
  // A later entry with the same digest has put its own number here; it must stay findable, so only
  // the number that is leaving is erased.
  if (found != lookup.end() && found->second == number) lookup.erase(found);
}

}  // namespace

uint64_t message_stamp(std::string_view from_name, std::string_view msg_date,
                       std::string_view msg_time) {
  return digest_part(digest_part(digest_part(kFnvBasis, from_name), msg_date), msg_time);
}

uint64_t key_digest(std::string_view key) {
  return digest_part(kFnvBasis, key);
}

IdVerdict judge_duplicate(const MessageFacts& message, const MessageIdTable& ids,
                          const DupeTable& keys) {
  if (!message.id.empty()) {
    const uint64_t stamp = message_stamp(message.from_name, message.msg_date, message.msg_time);
    const MessageIdEntry* same =
        newest(ids, ids.by_message, message_digest(message.conference, message.id, stamp));
    // The lookup goes by digest alone, so the fields are compared again: two different messages
    // may share a digest.
    if (same != nullptr && same->conference == message.conference && same->id == message.id &&
        same->stamp == stamp)
      return IdVerdict::duplicate_by_id;
  }
  // An empty key is not looked up, since it would match an empty slot that index_keys has
  // digested.
  if (message.key.empty() || !holds_key(keys, message.key)) return IdVerdict::fresh;
  if (message.id.empty()) return IdVerdict::duplicate_by_key;
  const uint64_t digest = key_digest(message.key);
  const MessageIdEntry* keyed = newest(ids, ids.by_key, digest);
  // With no id recorded for the key, the key alone decides. The same id under another conference
  // or stamp is still a duplicate by key; if the key was recorded with id "A" and this message
  // carries "B", it is a look-alike.
  if (keyed == nullptr || keyed->id == message.id) return IdVerdict::duplicate_by_key;
  return IdVerdict::fresh_lookalike;
}

void record_message_id(const MessageFacts& message, IdVerdict verdict, MessageIdTable& ids) {
  // A duplicate found by its key is still recorded when it carries an id, so the same message is
  // found by id the next time.
  if (message.id.empty() || verdict == IdVerdict::duplicate_by_id) return;
  MessageIdEntry entry;
  entry.conference = message.conference;
  entry.stamp = message_stamp(message.from_name, message.msg_date, message.msg_time);
  entry.key_digest = key_digest(message.key);
  entry.id = std::string(message.id);
  add_message_id(ids, std::move(entry));
}

void add_message_id(MessageIdTable& ids, MessageIdEntry entry) {
  const uint64_t number = ids.first + ids.entries.size();
  ids.by_message[message_digest(entry.conference, entry.id, entry.stamp)] = number;
  ids.by_key[entry.key_digest] = number;
  ids.entries.push_back(std::move(entry));
  if (number >= ids.first + kKeyedIds) {
    // With first at 0, adding number 4096 takes number 0 out of by_key and leaves 1 to 4096, which
    // is kKeyedIds entries.
    const uint64_t aged = number - kKeyedIds;
    forget(ids.by_key, ids.entries[aged - ids.first].key_digest, aged);
  }
  if (ids.entries.size() <= kMaxMessageIds) return;
  const MessageIdEntry& oldest = ids.entries.front();
  // Only by_message needs cleaning: the front entry left by_key long before, as kKeyedIds is far
  // below kMaxMessageIds. It must be done before pop_front, which ends the reference to the oldest
  // entry.
  forget(ids.by_message, message_digest(oldest.conference, oldest.id, oldest.stamp), ids.first);
  ids.entries.pop_front();
  ++ids.first;
}

}  // namespace tl
