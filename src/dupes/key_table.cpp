#include "dupes/key_table.h"

#include "dupes/message_ids.h"

namespace tl {

namespace {

size_t slot_of(const DupeTable& table, int age) {
  return static_cast<size_t>((table.oldest + age) % kDupeSlots);
}

// The digest first: most slots are told apart without reading their key.
bool holds_at(const DupeTable& table, size_t slot, std::string_view key, uint64_t digest) {
  return table.digests[slot] == digest && table.slots[slot] == key;
}

void put_at(DupeTable& table, size_t slot, std::string_view key, uint64_t digest) {
  table.slots[slot] = key;
  table.digests[slot] = digest;
}

}  // namespace

void put_key(DupeTable& table, int age, std::string_view key) {
  put_at(table, slot_of(table, age), key, key_digest(key));
}

void index_keys(DupeTable& table) {
  for (size_t slot = 0; slot < table.slots.size(); ++slot) {
    table.digests[slot] = key_digest(table.slots[slot]);
  }
}

bool holds_key(const DupeTable& table, std::string_view key) {
  const uint64_t digest = key_digest(key);
  for (size_t slot = 0; slot < table.slots.size(); ++slot) {
    if (holds_at(table, slot, key, digest)) return true;
  }
  return false;
}

bool add_key(DupeTable& table, std::string_view key) {
  const uint64_t digest = key_digest(key);
  // Oldest first, round the ring; stepped, not divided, since this runs every message.
  size_t slot = slot_of(table, 0);
  for (int age = 0; age < kDupeSlots; ++age) {
    if (holds_at(table, slot, key, digest)) return false;
    if (table.slots[slot].empty()) {
      put_at(table, slot, key, digest);
      return true;
    }
    if (++slot == table.slots.size()) slot = 0;
  }
  // Full: the oldest key gives way, and the next oldest is the oldest now.
  put_at(table, slot_of(table, 0), key, digest);
  table.oldest = (table.oldest + 1) % kDupeSlots;
  return true;
}

}  // namespace tl
