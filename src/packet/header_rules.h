#pragma once

#include "core/context.h"

namespace tl {

// Reads and converts the next header of the message file into ctx.message.
void read_message_header(Context& ctx);
// Appends the reply header of ctx.message to the reply message file.
void write_reply_header(Context& ctx);
// Door types 1 and 3 forward outgoing mail under the account's own name.
bool is_hostile_door(const Context& ctx);
// On a hostile door the From becomes the account's own name.
void apply_hostile_from(Context& ctx);

}  // namespace tl
