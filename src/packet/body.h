#pragma once

#include "core/context.h"
#include "packet/run_files.h"
#include "packet/trailer.h"

namespace tl {

// The trailer rules of the run; its tear line is made once, at the first use.
TrailerRules trailer_rules(Context& ctx);
// Looks at the message's first body block: a NOECHO message is marked and shown,
// a "TO:" line is kept for the viewer and the forward lines.
void scan_first_block(Context& ctx, const Block& first_body);
// Begins the message in the work file: on a hostile door, a message not written by
// the account itself first gets its "TO:" line and the forward line naming its
// author.
void start_work_file(Context& ctx, RunFiles& files, const Block& first_body);
// Ends the message in the work file (its last block, the trailer, a saved
// duplicate's note, the NUL fill), settles its block count, and writes it to the
// reply: whole, or split into parts when it is longer than the pair's max size.
void finish_message(Context& ctx, RunFiles& files, const Block& last);

}  // namespace tl
