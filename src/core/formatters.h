#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// Sets ctx.run.total_time_text and ctx.run.process_time_text from the clock.
void format_elapsed(Context& ctx);
// "--- " + program tag + " v3.4" + 0xE3: 18 bytes.
void make_tear_line(std::string& result);
// The elapsed-time text ("00:04:07") of start..now on the clock of the day.
std::string elapsed_text(double start, double now);

}  // namespace tl
