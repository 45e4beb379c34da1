#pragma once

#include <string>
#include <vector>

#include "archive/adapter_support.h"

namespace tl {

class PackingAhead;

// "pkzip [-options] ARCHIVE FILE": builds ARCHIVE from FILE alone, deflated at the
// highest level on every processor the program may use, under a temporary name put
// in place only on success. What ahead (nullptr = none) began on FILE while it was
// written is finished and used when FILE holds the bytes it was given.
int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words,
              PackingAhead* ahead = nullptr);

}  // namespace tl
