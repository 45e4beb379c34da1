#pragma once

#include "core/context.h"
#include "packet/run_files.h"

namespace tl {

// Converts the messages of the open message file, header by header, into the reply
// message file (see conversion.h for the life of one message).
void convert_messages(Context& ctx, RunFiles& files);

}  // namespace tl
