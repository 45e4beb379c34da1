#pragma once

#include <string>

#include "core/context.h"

// The duplicate table: the keys of the last 500 messages a sending system sent,
// in ctx.dupes, read from and saved to its file by dupe_file.h.
namespace tl {

// The key of the current message: the first 8 bytes of its From, then three sums
// over its keyed header fields, its block count and its first body block. Never
// holds CR LF, which ends the lines of the duplicate file.
std::string dupe_key(Context& ctx);
// Looks the current message's key up in the table and adds it when it is new (the
// oldest key gives way when the table is full). A message seen before is counted
// and, by the run's duplicate mode, shown and dropped or marked to be saved apart.
void check_duplicate(Context& ctx);

}  // namespace tl
