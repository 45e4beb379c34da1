// Not built yet.
#include "packet/header_rules.h"

namespace tl {
void read_message_header(Context&) {}
void write_reply_header(Context&) {}
void apply_hostile_from(Context&) {}
}  // namespace tl
