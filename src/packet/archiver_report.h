#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// The one line a run shows when an archiver failed: what could not be done (the
// files named by their absolute paths), then the reason the adapter gave in
// TARNLINK.LOG and "see TARNLINK.LOG"; or, when no log can be written in the run
// directory or the log holds no reason, that fact, naming the directory.
std::string archiver_failure_line(Context& ctx, const std::string& what,
                                  const std::string& program);

}  // namespace tl
