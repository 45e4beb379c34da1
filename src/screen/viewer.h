#pragma once

#include "run/context.h"

namespace tl {

// Shows the current message (window or one-line form, by the setup's windows
// option); marks a part's subject and a duplicate's status as it goes.
void show_message(Context& ctx);
void show_message_line(Context& ctx);

}  // namespace tl
