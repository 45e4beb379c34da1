#pragma once

#include "core/context.h"

namespace tl {

// The "-PATHS" dialog: asks for the QWK, REP and work paths and saves them in the
// paths file; ends through the exit screen.
[[noreturn]] void edit_paths(Context& ctx);

}  // namespace tl
