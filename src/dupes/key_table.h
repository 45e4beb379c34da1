#pragma once

#include <string_view>

#include "core/dupe_table.h"

// The duplicate table's keys, found by their digests: every key goes into its slot
// through put_key or add_key, or is digested by index_keys after a load filled the
// slots, so the digest beside a key is always its own. A key is never empty.
namespace tl {

// Puts key into the slot of the given age (0 the oldest).
void put_key(DupeTable& table, int age, std::string_view key);
// Gives every slot the digest of the key it holds, after the slots were filled.
void index_keys(DupeTable& table);
// True when a slot holds key.
bool holds_key(const DupeTable& table, std::string_view key);
// Adds a new key after the newest, the oldest giving way when the table is full;
// false when the key is among those before the first empty slot already.
bool add_key(DupeTable& table, std::string_view key);

}  // namespace tl
