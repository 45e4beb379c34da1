#pragma once

#include "core/context.h"

namespace tl {

// Shows the current message (window or one-line form, by the setup's windows
// option); marks a part's subject and a duplicate's status as it goes.
void show_message(Context& ctx);
void show_message_line(Context& ctx);
// Tells the operator that a message (or the status message) was left out because
// its conference does not fit a QWK header.
void show_unfit_conference(Context& ctx, int64_t conference);

}  // namespace tl
