#pragma once

#include <string>

#include "core/context.h"
#include "packet/run_files.h"

namespace tl {

// Says where the message file is damaged (the message's number and its header's
// byte offset) and how much of it is not converted, and records it for the summary
// line and the run's exit status; the messages before it go out as usual.
void report_damage(Context& ctx, const RunFiles& files, const std::string& damage);

}  // namespace tl
