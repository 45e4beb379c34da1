#pragma once
// The files of a run directory built from their records by the program's own
// writers, so that no test spells their layout.

#include <string>

#include "core/context.h"

namespace tl::test {

// <door id>.CFG for the setup and the account name, as the setup screens save it.
std::string setup_file_bytes(const ConversionSetup& setup, const std::string& user_name);

// TARNLINK.DAT for the paths and the account name, as the paths dialog saves it.
std::string paths_file_bytes(const PathsFile& paths, const std::string& user_name);

}  // namespace tl::test
