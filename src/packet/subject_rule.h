#pragma once

#include <string>
#include <string_view>

namespace tl {

// The subject without its reply prefixes: a leading "RE: " (in any case), then a
// leading "(R)" (as written). The one rule for the header's 25-byte subject (filled
// to 25 again after) and for the long subject of HEADERS.DAT. A view into subject.
std::string_view without_reply_prefixes(std::string_view subject);

}  // namespace tl
