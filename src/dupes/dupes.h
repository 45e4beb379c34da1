/*
 * Four entry points of the duplicate check, each working on the Context alone.
 */
#pragma once

#include <string>

#include "core/context.h"

namespace tl {

std::string dupe_key(Context& ctx);
void check_duplicate(Context& ctx);
void load_dupe_file(Context& ctx);
void save_dupe_file(Context& ctx);

}  // namespace tl
