// Not built yet.
#include "packet/status_message.h"

namespace tl {
void post_status_message(Context&) {}
}  // namespace tl
