// Not built yet.
#include "setup/conference_list.h"

namespace tl {
void edit_conference_list(Context&) {}
}  // namespace tl
