#pragma once

#include "core/context.h"

namespace tl {

// The paths file, in the run directory.
inline constexpr const char* kPathsFileName = "TARNLINK.DAT";

// Fills ctx.paths and ctx.user_name from the open paths file; upgrades a short file.
void read_paths_file(Context& ctx, InputFile& file);
// Replaces TARNLINK.DAT with the twelve lines of the values in memory.
void write_paths_file(Context& ctx);
// The "-PATHS" dialog; ends through the exit screen.
[[noreturn]] void edit_paths(Context& ctx);

}  // namespace tl
