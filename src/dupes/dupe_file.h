#pragma once

#include "core/context.h"

namespace tl {

// Fills the duplicate table from <source id>.DUP; no file yet is an empty table,
// one that is there but cannot be read stops the run.
void load_dupe_file(Context& ctx);
// Replaces <source id>.DUP with the table and the run's duplicate count; the old
// file stays when the new one cannot be written whole, and the run stops.
void save_dupe_file(Context& ctx);

}  // namespace tl
