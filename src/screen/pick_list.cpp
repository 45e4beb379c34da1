// Not built yet.
#include "screen/pick_list.h"

namespace tl {
void pick_from_list(Context&, int, int, int, const std::vector<std::string>&, int, PickState& state, int, int, int, int) { state.key_code = 27; }
}  // namespace tl
