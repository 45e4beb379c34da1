#pragma once
// The files of a run directory built from their records by the program's own
// writers, so that no test spells their layout.

#include <filesystem>
#include <string>

#include "core/context.h"

namespace tl::test {

// The paths of a run directory that keeps its packets in QWK\ and REP\ and its work
// file in WORK\, last converted for the given node.
PathsFile run_paths(const std::string& node_tag, const std::string& node_id);

// The setup of the plain pair HOST/NODE: every conference kept as it is, no options on
// but the one-line message report.
ConversionSetup plain_pair_setup();

// <door id>.CFG for the setup and the account name, as the setup screens save it.
std::string setup_file_bytes(const ConversionSetup& setup, const std::string& user_name);

// TARNLINK.DAT for the paths and the account name, as the paths dialog saves it.
std::string paths_file_bytes(const PathsFile& paths, const std::string& user_name);

// How the directories of run_paths are spelt on disk; the program matches names
// without regard to case.
enum class DirectoryCase { upper, lower };

// Lays out a run directory: the paths file, <door id>.CFG and the QWK, REP and WORK
// directories of run_paths.
void lay_out_run_directory(const std::filesystem::path& dir, const std::string& paths_file,
                           const std::string& setup_file,
                           DirectoryCase spelling = DirectoryCase::upper,
                           const std::string& door_id = "HOST");

}  // namespace tl::test
