#pragma once

#include "core/context.h"

namespace tl {

// The conference list editor; returns on Escape, to the setup screen's full draw.
void edit_conference_list(Context& ctx);

}  // namespace tl
