#pragma once

#include <string>
#include <vector>

#include "archive/adapter_support.h"

namespace tl {

// "pkzip [-options] ARCHIVE FILE": builds ARCHIVE from FILE alone, deflated at the
// highest level on every processor the program may use, under a temporary name put
// in place only on success.
int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words);

}  // namespace tl
