// Paths in TARNLINK.DAT edited by hand: a directory written without its closing
// separator is still the directory, and one that is not there is still an error.

#include <gtest/gtest.h>

#include "reliability.h"
#include "support/run_files.h"

namespace tl::reliability {
namespace {

std::string paths_with(const std::string& qwk, const std::string& rep, const std::string& work) {
  PathsFile paths = test::run_paths("Node Tag", "NODE");
  paths.qwk_path = qwk;
  paths.rep_path = rep;
  paths.work_path = work;
  return test::paths_file_bytes(paths, "THE USER");
}

TEST(PathsAsWritten, DirectoriesWithoutTheirSeparatorAreDirectories) {
  InProcess run;
  const std::string dat = paths_with("./qwk", (run.tp.dir / "rep").string(), "work");
  write_bytes(run.tp.dir / "TARNLINK.DAT", dat);

  EXPECT_EQ(run.run("HOST I"), kStatusDone) << run.transcript.text;
  EXPECT_TRUE(fs::exists(run.tp.dir / "rep" / "NODE.REP"));
  EXPECT_EQ(entries(run.tp.dir),
            (std::vector<std::string>{"HOST.CFG", "TARNLINK.DAT", "TARNLINK.LOG", "qwk/", "rep/",
                                      "work/"}));
  EXPECT_EQ(run.file("TARNLINK.DAT"), dat) << "the file keeps what the sysop wrote";
}

TEST(PathsAsWritten, ADirectoryThatIsNotThereIsAPathError) {
  for (const std::string& qwk : {std::string("missing"), std::string("/no/such/dir")}) {
    SCOPED_TRACE(qwk);
    InProcess run;
    write_bytes(run.tp.dir / "TARNLINK.DAT", paths_with(qwk, "rep", "work"));
    EXPECT_EQ(run.run("HOST I"), kStatusFailed);
    EXPECT_TRUE(run.transcript.shows("Path/File Error")) << run.transcript.text;
  }
}

}  // namespace
}  // namespace tl::reliability
