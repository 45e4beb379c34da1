#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/adapter_support.h"

namespace tl {

class PackingAhead;

// "pkzip [-options] ARCHIVE FILE [FILE [-as NAME]]...": builds ARCHIVE from the
// FILEs in their order, each deflated at the highest level on every processor the
// program may use and stored under its own name, or under NAME (a plain name) after
// "-as"; under a temporary name put in place only on success. What ahead (nullptr =
// none) began on the first FILE while it was written is finished and used when it
// was begun for this ARCHIVE and FILE and the file holds the bytes it was given.
int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words,
              PackingAhead* ahead = nullptr);

// Begins the first FILE's member of such a command while that file is still
// written, chunked for about expected_size bytes; nullptr when the words are no
// pkzip command or it cannot begin.
std::unique_ptr<PackingAhead> begin_pkzip(const AdapterSetup& setup,
                                          const std::vector<std::string>& words,
                                          uint64_t expected_size);

}  // namespace tl
