#pragma once

#include "core/context.h"
#include "dupes/dupe_check.h"
#include "packet/run_files.h"

// The message ids beside the duplicate table through a conversion run: loaded after
// the duplicate file, asked with the key of each message, written before packing
// (so the table is not held while the packet is made) and put in place after the
// duplicate file is saved.
namespace tl {

void load_message_ids(Context& ctx, RunFiles& files);
// Judges the held message by its key and, when its section names one, its id. A
// message killed by its id leaves a line in the log.
DupeVerdict judge_held_message(Context& ctx, RunFiles& files, const std::string& key);
// Writes the new id file and lets the table go.
void write_message_ids(Context& ctx, RunFiles& files);
// Puts the new id file in place, after the duplicate file.
void place_message_ids(Context& ctx, RunFiles& files);

}  // namespace tl
