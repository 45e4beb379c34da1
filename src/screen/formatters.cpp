// Not built yet.
#include "screen/formatters.h"

namespace tl {
void format_elapsed(Context&) {}
void make_tear_line(std::string& result) { result = "--- TARNLINK v3.4\xE3"; }
std::string elapsed_text(double, double) { return "00:00:00"; }
}  // namespace tl
