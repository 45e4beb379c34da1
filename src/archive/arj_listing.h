#pragma once

// The directory of an ARJ archive, read from its headers: the arj tool has no
// listing a program can read.

#include <optional>
#include <vector>

#include "archive/member_rules.h"

namespace tl {

// The file entries in order of the archive open on fd; nullopt when its headers are
// damaged or cannot be read.
std::optional<std::vector<ListedEntry>> list_arj(int fd);

}  // namespace tl
