#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// The lines that end every written message: a line end, then the tear and origin
// lines when the message has no origin of its own, or a "# Origin" line on a
// network door type; empty beyond the line end otherwise.
std::string build_trailer(Context& ctx);
// build_trailer's text appended to out, which keeps its room from message to message.
void append_trailer(Context& ctx, std::string& out);

}  // namespace tl
