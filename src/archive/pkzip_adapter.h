#pragma once

#include <string>
#include <vector>

#include "archive/adapter_support.h"

namespace tl {

// "pkzip [-options] ARCHIVE FILE [FILE [-as NAME]]...": builds ARCHIVE from the
// FILEs in their order, each deflated at the highest level on every processor the
// program may use and stored under its own name, or under NAME (a plain name) after
// "-as"; under a temporary name put in place only on success.
int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words);

}  // namespace tl
