#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// "<door_id>.CFG".
std::string setup_file_name(const std::string& door_id);
// Reads <door_id>.CFG into ctx.setup (and ctx.user_name). Returns the failure,
// trapped, or kNoError: kErrFileNotFound (or kErrBadFileName) when there is no such
// setup, kErrReadPastEnd when the file ends early.
FileError load_setup(Context& ctx, const std::string& door_id);
// The line for a setup that exists but cannot be read (not one that ends early).
std::string unreadable_setup_line(const std::string& door_id);
// Replaces <door_id>.CFG with ctx.setup; a file that cannot be created is fatal.
void save_setup(Context& ctx, const std::string& door_id);
// Recreates the map and its display lines empty, for count entries.
void size_conference_map(ConversionSetup& setup, int64_t count);

}  // namespace tl
