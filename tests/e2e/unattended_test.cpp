// Runs of the real binary as a cron job or a BBS event sees them: the exit status,
// the summary line, and what becomes of the REP packets a run finds.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "e2e.h"

namespace {

using e2e::RunDir;
using e2e::fs::path;

// Checks what a run leaves for whoever started it without watching: the exit status, the printed
// and logged summary, and the files in REP/ and the run directory. A test lays out a RunDir,
// usually generates a packet, often puts this text where the new reply would go, then runs the
// binary and compares names and bytes. The text is no archive, so it must come through by being
// renamed or left alone. The second-user tests hand the directory over just before the run, so
// that file permissions apply.
const std::string kOldRep = "an old packet nobody has imported yet";

// The one REP packet kept aside in REP/, by its set-aside name.
path kept_rep(const RunDir& run) {
  // Eight digits, a hyphen and six digits follow the old name; the packet itself, without them,
  // does not match.
  static const std::regex kName(R"(MYBBS\.REP\.\d{8}-\d{6})");
  std::vector<path> kept;
  for (const std::string& name : e2e::names_in(run.dir() / "REP")) {
    if (std::regex_match(name, kName)) kept.push_back(run.dir() / "REP" / name);
  }
  EXPECT_EQ(kept.size(), 1u);
  // EXPECT_EQ does not stop the helper, so with nothing kept it returns an empty path rather than
  // read kept[0].
  return kept.empty() ? path() : kept[0];
}

std::string rep_path(const RunDir& run) {
  // The directory is resolved, not the file: canonical() fails on a path that does not exist, and
  // the packet may be missing.
  return e2e::fs::canonical(run.dir() / "REP").string() + "/MYBBS.REP";
}

TEST(Unattended, NoPacketIsNothingToConvertAndTouchesNothing) {
  RunDir run;
  run.lay_out();
  e2e::write_bytes(run.dir() / "REP" / "MYBBS.REP", kOldRep);
  // Taken after the old packet is in place, so a later difference is the run's own doing.
  const auto before = e2e::names_in(run.dir());
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  // Status 3 sets an absent packet apart from both success and the 1 that an absent QWK directory
  // gives below.
  EXPECT_EQ(result.status, 3) << result.out;
  // Date and time vary, so only their characters are matched; the newlines at both ends make it a
  // whole line.
  EXPECT_TRUE(std::regex_search(
      result.out, std::regex("\nTARNLINK summary: HOST I [-0-9]+ [:0-9]+ read 0 "
                             "written 0 dupes 0 unmapped 0 headers 0 rep none \\(no packet\\)\n")))
      << result.out;
  EXPECT_TRUE(e2e::printed_line(
      result.out, "  file: " + e2e::fs::canonical(run.dir()).string() + "/QWK/HOST.QWK"))
      << result.out;
  EXPECT_EQ(e2e::names_in(run.dir()), before) << "no log, nothing else";
  EXPECT_EQ(e2e::names_in(run.dir() / "REP"), std::vector<std::string>{"MYBBS.REP"});
  EXPECT_EQ(e2e::read_bytes(run.dir() / "REP" / "MYBBS.REP"), kOldRep);

  // A QWK directory that is not there is a fault to mend, not a quiet night.
  e2e::fs::remove_all(run.dir() / "QWK");
  EXPECT_EQ(run.run({"HOST", "I"}).status, 1);
}

TEST(Unattended, ARunThatWritesNothingLeavesTheOldRep) {
  RunDir run;
  run.setup.conference_map = {{9, "109"}};  // the packet's conferences are all unmapped
  run.lay_out();
  run.generate("HOST", {"--messages", "12", "--seed", "5", "--conferences", "1,2"});
  e2e::write_bytes(run.dir() / "REP" / "MYBBS.REP", kOldRep);
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::string summary = e2e::logged_summary(run.dir());
  EXPECT_TRUE(e2e::printed_line(result.out, summary)) << result.out;
  // regex_match covers the whole line. The 12 messages read come back as 12 unmapped, so none was
  // dropped without being counted.
  EXPECT_TRUE(
      std::regex_match(summary, std::regex("TARNLINK summary: HOST I "
                                           R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"
                                           "read 12 written 0 dupes 0 unmapped 12 headers 0 "
                                           R"(rep none \(no message written\))")))
      << summary;
  // The old packet keeps its own name: it is set aside only to make room for a new one.
  EXPECT_EQ(e2e::names_in(run.dir() / "REP"), std::vector<std::string>{"MYBBS.REP"});
  EXPECT_EQ(e2e::read_bytes(run.dir() / "REP" / "MYBBS.REP"), kOldRep);
  // The summary is the last line of the log, and it ends in CR LF there, unlike the printed one.
  EXPECT_TRUE(e2e::read_bytes(run.dir() / "TARNLINK.LOG").ends_with(summary + "\r\n"));
}

TEST(Unattended, ANewRepSetsTheOldOneAsideAndSaysWhere) {
  RunDir run;
  run.lay_out();
  run.generate("HOST", {"--messages", "8", "--seed", "3"});
  e2e::write_bytes(run.dir() / "REP" / "MYBBS.REP", kOldRep);
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  ASSERT_EQ(result.status, 0) << result.out;
  const path kept = kept_rep(run);
  EXPECT_EQ(e2e::read_bytes(kept), kOldRep);
  EXPECT_TRUE(run.reply("MYBBS.REP", "MYBBS.MSG").has_value());
  EXPECT_NE(result.out.find("Kept the old MYBBS.REP as " + kept.string() + "\n"), std::string::npos)
      << result.out;
  const std::string summary = e2e::logged_summary(run.dir());
  EXPECT_TRUE(e2e::printed_line(result.out, summary)) << result.out;
  EXPECT_TRUE(summary.ends_with(" rep " + rep_path(run) + " kept " + kept.string())) << summary;
  EXPECT_NE(summary.find(" read 8 written 8 dupes 0 unmapped 0 "), std::string::npos) << summary;
}

// Two hosts feed the same node before it imports: both packets' mail survives.
TEST(Unattended, TwoHostsWritingTheNodesRepBeforeAnImportKeepBoth) {
  RunDir run;
  run.lay_out();
  // OTHER gets the same setup as HOST, so both runs write to MYBBS.REP.
  e2e::write_bytes(run.dir() / "OTHER.CFG", e2e::setup_file(run.setup));
  const std::string first = run.generate("HOST", {"--messages", "6", "--seed", "11"});
  const std::string second = run.generate("OTHER", {"--messages", "9", "--seed", "12"});
  // The order decides which reply ends up where: HOST's is written first and then set aside by
  // OTHER's run.
  ASSERT_EQ(run.run({"HOST", "I"}).status, 0);
  ASSERT_EQ(run.run({"OTHER", "I"}).status, 0);

  const auto msg_of = [](const path& rep) { return e2e::zip_member(rep, "MYBBS.MSG"); };
  const std::optional<std::string> now = msg_of(run.dir() / "REP" / "MYBBS.REP");
  const std::optional<std::string> kept = msg_of(kept_rep(run));
  ASSERT_TRUE(now && kept);
  EXPECT_EQ(*now, e2e::expected_reply(second, run.setup, 'I', "MYBBS").msg);
  EXPECT_EQ(*kept, e2e::expected_reply(first, run.setup, 'I', "MYBBS").msg);
}

// An old REP that cannot be renamed aside stops the run with nothing lost: the old
// packet stays, no new one is placed, the reply message file is kept.
TEST(Unattended, AnOldRepThatCannotBeSetAsideStopsTheRun) {
  RunDir run;
  // Turns duplicate checking on, since without it the missing HOST.DUP below would prove little.
  run.setup.dupe_checking = 1;
  run.lay_out();
  run.generate("HOST", {"--messages", "5", "--seed", "2"});
  e2e::write_bytes(run.dir() / "REP" / "MYBBS.REP", kOldRep);
  // A directory whose name differs from the packet's only in case. The test needs a file system
  // that tells the two apart.
  e2e::fs::create_directory(run.dir() / "REP" / "mybbs.rep");
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  EXPECT_EQ(result.status, 1) << result.out;
  // names_in() marks a directory with a slash; the full list also shows that no set-aside name
  // appeared.
  EXPECT_EQ(e2e::names_in(run.dir() / "REP"),
            (std::vector<std::string>{"MYBBS.REP", "mybbs.rep/"}));
  EXPECT_EQ(e2e::read_bytes(run.dir() / "REP" / "MYBBS.REP"), kOldRep);
  EXPECT_TRUE(e2e::fs::exists(run.dir() / "MYBBS.MSG"));
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "HOST.DUP")) << "the history is not saved";
  // Stops after "pkzip: ", leaving the reason itself open. The same words must appear in the
  // printed output and in the summary.
  const std::string line = "Can not zip " + rep_path(run) + ": " +
                           e2e::fs::canonical(run.dir()).string() + "/MYBBS.MSG kept: pkzip: ";
  EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
  EXPECT_NE(e2e::logged_summary(run.dir()).find(" rep none (failed: " + line), std::string::npos)
      << result.out;
}

// A packing that fails keeps the reply message file; the next run sets it aside in
// the run directory and names it there by its absolute path, as it names a REP.
TEST(Unattended, AReplyMessageFileLeftByAFailedPackingIsSetAsideByItsAbsolutePath) {
  RunDir run;
  run.lay_out();
  const std::string dat = run.generate("HOST", {"--messages", "6", "--seed", "8"});
  // With REP/ gone the messages are converted, but there is nowhere to put the packet.
  e2e::fs::rename(run.dir() / "REP", run.dir() / "REP.away");
  ASSERT_EQ(run.run({"HOST", "I"}).status, 1);
  // Read now, because the next run moves the file to another name.
  const std::string left = e2e::read_bytes(run.dir() / "MYBBS.MSG");
  EXPECT_EQ(left, e2e::expected_reply(dat, run.setup, 'I', "MYBBS").msg);

  e2e::fs::rename(run.dir() / "REP.away", run.dir() / "REP");
  // The packet is still in QWK/ and converts again, which makes a second MYBBS.MSG that needs the
  // name.
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  ASSERT_EQ(result.status, 0) << result.out;
  static const std::regex kName(R"(MYBBS\.MSG\.\d{8}-\d{6})");
  std::vector<std::string> kept;
  for (const std::string& name : e2e::names_in(run.dir())) {
    if (std::regex_match(name, kName)) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u) << result.out;
  EXPECT_EQ(e2e::read_bytes(run.dir() / kept[0]), left);
  const std::string kept_path = e2e::fs::canonical(run.dir()).string() + "/" + kept[0];
  EXPECT_TRUE(e2e::printed_line(result.out, "Kept the MYBBS.MSG of an earlier run as " + kept_path))
      << result.out;
  const std::string summary = e2e::logged_summary(run.dir());
  EXPECT_TRUE(summary.ends_with(" rep " + rep_path(run) + " kept " + kept_path)) << summary;
}

// ------------------------------------------------------------ files of another user

// The run directory handed to the second user, who then runs the binary there.
void give_to_second_user(const path& dir) {
  for (const auto& e : e2e::fs::recursive_directory_iterator(dir)) {
    // lchown changes a symbolic link itself and not the file it points to.
    ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
  }
  // The iterator yields what is inside dir but not dir itself.
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
}

TEST(SecondUser, AnUnreadableDuplicateFileStopsTheRunAndIsKept) {
  RunDir run;
  // The helper gives a reason when the test cannot run as a second user, and an empty string when
  // it can.
  if (const std::string why = tl::test::second_user_unable(run.dir(), true); !why.empty()) {
    GTEST_SKIP() << why;
  }
  run.setup.dupe_checking = 1;
  run.lay_out();
  run.generate("HOST", {"--messages", "5", "--seed", "2"});
  const std::string history = " 0 Dupes\r\nHOST\r\nSOME KEY 1 2 3\r\n";
  e2e::write_bytes(run.dir() / "HOST.DUP", history);
  // Comes after the last file is written, so that HOST.DUP changes hands too; its new owner then
  // loses the right to read it.
  give_to_second_user(run.dir());
  e2e::fs::permissions(run.dir() / "HOST.DUP", e2e::fs::perms::none);
  const tl::test::BinaryResult result =
      tl::test::run_binary_as_second_user(run.dir(), {"HOST", "I"});
  EXPECT_EQ(result.status, 1) << result.out;
  const std::string file = e2e::fs::canonical(run.dir()).string() + "/HOST.DUP";
  EXPECT_NE(result.out.find("\n 70 Permission Denied\n  file: " + file + "\n"), std::string::npos)
      << result.out;
  EXPECT_TRUE(e2e::logged_summary(run.dir()).ends_with(
      "rep none (failed: 70 Permission Denied: " + file + ")"))
      << result.out;
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "REP" / "MYBBS.REP"));
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "MYBBS.MSG"));
  // The file is made readable again before its bytes are compared.
  e2e::fs::permissions(run.dir() / "HOST.DUP", e2e::fs::perms::owner_read);
  EXPECT_EQ(e2e::read_bytes(run.dir() / "HOST.DUP"), history);
}

TEST(SecondUser, ARunDirectoryWithoutRoomForTheLogSaysSo) {
  RunDir run;
  if (const std::string why = tl::test::second_user_unable(run.dir(), true); !why.empty()) {
    GTEST_SKIP() << why;
  }
  run.lay_out();
  run.generate("HOST", {"--messages", "5", "--seed", "2"});
  give_to_second_user(run.dir());
  // The second user may read the directory but not write in it.
  e2e::fs::permissions(run.dir(), e2e::fs::perms::owner_read | e2e::fs::perms::owner_exec |
                                      e2e::fs::perms::group_read | e2e::fs::perms::group_exec |
                                      e2e::fs::perms::others_read | e2e::fs::perms::others_exec);
  const tl::test::BinaryResult result =
      tl::test::run_binary_as_second_user(run.dir(), {"HOST", "I"});
  // Given back before the checks, so the directory can be cleaned up however they turn out.
  e2e::fs::permissions(run.dir(), e2e::fs::perms::owner_all);
  EXPECT_EQ(result.status, 1) << result.out;
  const std::string dir = e2e::fs::canonical(run.dir()).string();
  EXPECT_TRUE(e2e::printed_line(
      result.out, "Can not unzip " + dir +
                      "/QWK/HOST.QWK: pkunzip: cannot create messages.dat: Permission denied"))
      << result.out;
  // With no log in the directory, the printed line above has to carry the reason for the failure.
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "TARNLINK.LOG"));
}

}  // namespace
