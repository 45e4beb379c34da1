/*
 * Builds the setup and paths files of a run directory as byte strings, and writes such strings out
 * with the directories beside them. The two byte builders fill a fresh context, let the program's
 * writers save it on the shared scratch platform and read the result back. run_paths and
 * plain_pair_setup supply records for them.
 */
#include "support/run_files.h"

#include <array>
#include <stdexcept>

#include "setup/paths_file.h"
#include "setup/setup_file.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl::test {
namespace {

// One platform for every file built, so a fuzz target does not make a directory per
// input; its directory goes when the program ends.
TestPlatform& scratch() {
  static TestPlatform tp;
  return tp;
}

}  // namespace

PathsFile run_paths(const std::string& node_tag, const std::string& node_id) {
  PathsFile paths;
  paths.qwk_path = "QWK\\";
  paths.rep_path = "REP\\";
  paths.work_path = "WORK\\";
  paths.last_node_tag = node_tag;
  paths.last_node_id = node_id;
  paths.reserved[3] = " 0 ";
  return paths;
}

ConversionSetup plain_pair_setup() {
  ConversionSetup s;
  s.host_tag = "Host Tag";
  s.host_sysop = "HOST SYSOP               ";
  s.node_id = "NODE";
  s.node_sysop = "NODE SYSOP";
  s.node_tag = "Node Tag";
  s.forward_text = "This message was from";
  s.max_size = 999;
  s.dupe_conference = 7;
  s.status_conference = 8;
  s.windows = kWindowOff;
  return s;
}

// Every call writes the same RUN.CFG in the scratch directory, so the bytes are read back before
// another call can replace them.
std::string setup_file_bytes(const ConversionSetup& setup, const std::string& user_name) {
  Context ctx{scratch().platform()};
  ctx.setup = setup;
  ctx.user_name = user_name;
  save_setup(ctx, "RUN");
  // save_setup reports through the context, so its failure is looked for there rather than in a
  // result.
  if (ctx.error.error_code != 0) throw std::runtime_error("cannot build a setup file");
  return scratch().read_file("RUN.CFG");
}

std::string paths_file_bytes(const PathsFile& paths, const std::string& user_name) {
  Context ctx{scratch().platform()};
  ctx.paths = paths;
  ctx.user_name = user_name;
  if (write_paths_file(ctx) != kNoError) throw std::runtime_error("cannot build a paths file");
  return scratch().read_file(kPathsFileName);
}

void lay_out_run_directory(const std::filesystem::path& dir, const std::string& paths_file,
                           const std::string& setup_file, DirectoryCase spelling,
                           const std::string& door_id) {
  const bool lower = spelling == DirectoryCase::lower;
  // Held by value: the array behind an initializer_list in the ?: ends with it.
  const std::array<const char*, 3> subs = lower ? std::array<const char*, 3>{"qwk", "rep", "work"}
                                                : std::array<const char*, 3>{"QWK", "REP", "WORK"};
  // Directories that already exist are no error, so a directory can be laid out again.
  for (const char* sub : subs) std::filesystem::create_directories(dir / sub);
  write_bytes(dir / kPathsFileName, paths_file);
  // With the default door id this is HOST.CFG.
  write_bytes(dir / (door_id + ".CFG"), setup_file);
}

}  // namespace tl::test
