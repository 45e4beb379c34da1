#pragma once

#include "core/context.h"
#include "packet/run_files.h"

namespace tl {

// Appends the "Network Import Status" message to the reply message file.
void post_status_message(Context& ctx, RunFiles& files);

}  // namespace tl
