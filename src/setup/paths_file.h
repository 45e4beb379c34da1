#pragma once

#include "core/context.h"

namespace tl {

// The paths file, in the run directory.
inline constexpr const char* kPathsFileName = "TARNLINK.DAT";

// Fills ctx.paths and ctx.user_name from the open paths file; upgrades a short file.
void read_paths_file(Context& ctx, InputFile& file);
// Replaces TARNLINK.DAT with the twelve lines of the values in memory; returns the
// failure, trapped, when the old file stays.
FileError write_paths_file(Context& ctx);

}  // namespace tl
