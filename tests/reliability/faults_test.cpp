// Failures of the disk while the program writes: a full disk ends the run in the
// error trap and destroys nothing that was saved before; a work path that cannot
// take the work file stops the run with the work drive named.

#include <gtest/gtest.h>

#include "reliability.h"

namespace tl::reliability {
namespace {

using test::Fault;

constexpr const char* kOldDupes = " 1 Dupes\r\nHOST\r\nOLD KEY 1 2 3\r\n";

// No temporary file of a replacement is left beside the files of the run.
void expect_no_leftovers(const fs::path& dir) {
  for (const std::string& name : entries(dir)) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
  }
}

void expect_disk_full_end(const InProcess& run, int status) {
  EXPECT_EQ(status, kStatusFailed);
  EXPECT_TRUE(run.transcript.shows(" 61 Disk Full")) << run.transcript.text;
  EXPECT_TRUE(run.transcript.shows("Closing open files and droping to DOS"));
  ASSERT_FALSE(run.tp.tone.calls.empty());
  EXPECT_EQ(run.tp.tone.calls.back().hz, 600);
  EXPECT_EQ(run.tp.tone.calls.back().ticks, 90);
}

struct ConversionFault {
  const char* what;
  Fault fault;
};

// Cases print as their names.
void PrintTo(const ConversionFault& c, std::ostream* os) {
  *os << c.what;
}

class DiskFullInConversion : public testing::TestWithParam<ConversionFault> {};

TEST_P(DiskFullInConversion, EndsInTheTrapWithSavedFilesWhole) {
  InProcess run;
  write_bytes(run.tp.dir / "HOST.CFG", setup_file(/*dupe_checking=*/1));
  write_bytes(run.tp.dir / "HOST.DUP", kOldDupes);
  run.messages_dat = message_file(40);
  run.tp.files.faults.push_back(GetParam().fault);

  const int status = run.run("HOST I");

  expect_disk_full_end(run, status);
  EXPECT_EQ(run.file("HOST.DUP"), kOldDupes) << "the duplicate history was changed";
  EXPECT_EQ(run.file("qwk/HOST.QWK"), "stands in for a packet");
  EXPECT_EQ(run.file("TARNLINK.DAT"), paths_file());
  EXPECT_EQ(run.file("HOST.CFG"), setup_file(1));
  if (GetParam().fault.name != "HOST.DUP") {
    EXPECT_FALSE(fs::exists(run.tp.dir / "rep" / "NODE.REP")) << "a packet was made";
  }
  expect_no_leftovers(run.tp.dir);
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, DiskFullInConversion,
    testing::Values(
        ConversionFault{"ReplyId", {Fault::Op::write, "NODE.MSG", kErrDiskFull, 0}},
        ConversionFault{"ReplyMessages", {Fault::Op::write, "NODE.MSG", kErrDiskFull, 2000}},
        ConversionFault{"ReplyClose", {Fault::Op::close, "NODE.MSG", kErrDiskFull, 0}},
        ConversionFault{"WorkFile", {Fault::Op::write, "TARNLINK.BUF", kErrDiskFull, 100}},
        ConversionFault{"WorkFileFill", {Fault::Op::write, "TARNLINK.BUF", kErrDiskFull, 300}},
        ConversionFault{"DupeFile", {Fault::Op::write, "HOST.DUP", kErrDiskFull, 1000}},
        ConversionFault{"DupeFileClose", {Fault::Op::close, "HOST.DUP", kErrDiskFull, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// With the real unzipper, the message file is still being inflated when the reply
// message file fills the disk: the run stops there, and the inflating stops with it,
// leaving no part of the message file behind.
TEST(DiskFull, WhileTheMessageFileIsInflatedLeavesNoPartOfIt) {
  InProcess run;
  run.tp.commands.handler = nullptr;
  const std::string packet = qwk_packet(message_file(20000));
  write_bytes(run.tp.dir / "qwk" / "HOST.QWK", packet);
  run.tp.files.faults.push_back({Fault::Op::write, "NODE.MSG", kErrDiskFull, 2000});

  expect_disk_full_end(run, run.run("HOST I"));
  EXPECT_EQ(run.file("qwk/HOST.QWK"), packet);
  EXPECT_FALSE(fs::exists(run.tp.dir / "rep" / "NODE.REP"));
  expect_no_leftovers(run.tp.dir);
}

// The setup screen's "S" writes the setup, then the paths file.
TEST(DiskFull, WhileSavingTheSetupKeepsTheOldSetupAndPathsFile) {
  for (const char* name : {"HOST.CFG", "TARNLINK.DAT"}) {
    SCOPED_TRACE(name);
    InProcess run;
    write_bytes(run.tp.dir / "TARNLINK.DAT", paths_file("OLDNODE"));
    run.tp.files.faults.push_back({Fault::Op::write, name, kErrDiskFull, 40});
    run.tp.keys.type("WS");  // a change, then save

    expect_disk_full_end(run, run.run("-HOST"));
    EXPECT_EQ(run.file("TARNLINK.DAT"), paths_file("OLDNODE"));
    if (std::string(name) == "HOST.CFG") {
      EXPECT_EQ(run.file("HOST.CFG"), setup_file());
    }
    expect_no_leftovers(run.tp.dir);
  }
}

TEST(DiskFull, WhileSavingThePathsKeepsTheOldPathsFile) {
  InProcess run;
  run.tp.files.faults.push_back({Fault::Op::write, "TARNLINK.DAT", kErrDiskFull, 10});
  run.tp.keys.type("\r\r\r");

  expect_disk_full_end(run, run.run("-PATHS"));
  EXPECT_EQ(run.file("TARNLINK.DAT"), paths_file());
  expect_no_leftovers(run.tp.dir);
}

TEST(DiskFull, WhileUpgradingAShortPathsFileKeepsIt) {
  InProcess run;
  const std::string nine_lines =
      crlf_lines({"", "", "", "QWK\\", "REP\\", "T", "NODE", " 0 ", "U"});
  write_bytes(run.tp.dir / "TARNLINK.DAT", nine_lines);
  run.tp.files.faults.push_back({Fault::Op::write, "TARNLINK.DAT", kErrDiskFull, 5});

  expect_disk_full_end(run, run.run("HOST I"));
  EXPECT_EQ(run.file("TARNLINK.DAT"), nine_lines);
  expect_no_leftovers(run.tp.dir);
}

struct WorkPath {
  const char* what;
  const char* work_path;
  FileError create_fault;  // 0: none, the path itself is unusable
};

void PrintTo(const WorkPath& c, std::ostream* os) {
  *os << c.what;
}

class UnusableWorkPath : public testing::TestWithParam<WorkPath> {};

TEST_P(UnusableWorkPath, StopsWithCheckWorkDrive) {
  InProcess run;
  write_bytes(run.tp.dir / "TARNLINK.DAT", paths_file("NODE", GetParam().work_path));
  write_bytes(run.tp.dir / "AFILE", "a file, not a directory");
  if (GetParam().create_fault != 0)
    run.tp.files.faults.push_back({Fault::Op::create, "TARNLINK.BUF", GetParam().create_fault});

  EXPECT_EQ(run.run("HOST I"), kStatusFailed);
  EXPECT_TRUE(run.transcript.shows("Check Work Drive. Can't Write Buffer")) << run.transcript.text;
  EXPECT_TRUE(run.transcript.shows("Can not recover!"));
  EXPECT_FALSE(fs::exists(run.tp.dir / "rep" / "NODE.REP"));
  EXPECT_EQ(run.file("qwk/HOST.QWK"), "stands in for a packet");
}

INSTANTIATE_TEST_SUITE_P(Each, UnusableWorkPath,
                         testing::Values(WorkPath{"Missing", "NOWHERE\\", 0},
                                         WorkPath{"ThroughAFile", "AFILE\\", 0},
                                         WorkPath{"MissingDrive", "Q:\\", 0},
                                         WorkPath{"NotWritable", "WORK\\", kErrPermission}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tl::reliability
