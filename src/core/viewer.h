#pragma once

#include "core/context.h"
#include "screen/window.h"

namespace tl {

// Where the message window stands.
inline constexpr Box kViewerBox{11, 24, 19, 57};

// Shows a message (window or one-line form, by the setup's windows option), a
// part's subject marked with its number.
void show_message(Context& ctx, const MessageState& message);
// Tells the operator that a message (or the status message) was left out because
// its conference does not fit a QWK header.
void show_unfit_conference(Context& ctx, int64_t conference);

}  // namespace tl
