#pragma once

// The directory of a ZOO or ARC archive as unar's lister reports it (lsar -j), so
// that the entry unar unpacks is the one picked here, by its index.

#include <optional>
#include <string_view>
#include <vector>

#include "archive/member_rules.h"

namespace tl {

// The entries of lsar's JSON report; nullopt when it is not one.
std::optional<std::vector<ListedEntry>> parse_lsar_listing(std::string_view json);

}  // namespace tl
