#include "archive/command_interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>

#include "archive/adapter_support.h"
#include "archive/archive_fixtures.h"
#include "archive/child_process.h"
#include "support/test_platform.h"
#include "zip_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(SplitCommand, WordsAndRedirection) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::string append_file;
  };
  const std::vector<Case> cases = {
      {"pkunzip -o HOST.QWK  messages.dat >>tarnlink.log",
       {"pkunzip", "-o", "HOST.QWK", "messages.dat"},
       "tarnlink.log"},
      {"  pkzip   -ex A.REP B.MSG >> LOG.TXT  ", {"pkzip", "-ex", "A.REP", "B.MSG"}, "LOG.TXT"},
      {"run >>a >>b", {"run"}, "b"},
      {"run >>a >>", {"run"}, "a"},
      {"run a>>b ;|&<x $(y) `z`", {"run", "a>>b", ";|&<x", "$(y)", "`z`"}, ""},
      {"run\tA", {"run", "A"}, ""},
      {"   ", {}, ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = split_command(c.text);
    EXPECT_EQ(line.words, c.words) << c.text;
    EXPECT_EQ(line.append_file, c.append_file) << c.text;
  }
}

using CommandsTest = test::HostCommandsTest;

TEST_F(CommandsTest, UnzipPicksTheMemberWithoutRegardToCase) {
  tp.write_file("qwk/host.qwk", test::make_zip({{"control.dat", "control"},
                                                {"deep/messages.dat", "deeper"},
                                                {"Messages.Dat", "the messages"}}));
  tp.write_file("MESSAGES.DAT", "old");
  EXPECT_EQ(run("pkunzip -o \\QWK\\HOST.QWK  messages.dat >>tarnlink.log"), 0);
  EXPECT_EQ(tp.read_file("MESSAGES.DAT"), "the messages");
  EXPECT_EQ(log(), "  inflating: MESSAGES.DAT\r\n");

  EXPECT_EQ(run("PKUNZIP -o qwk/host.qwk CONTROL.DAT"), 0);
  EXPECT_EQ(tp.read_file("CONTROL.DAT"), "control");
  // Nothing but the two members and the log is left in the directory.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tp.dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT", "TARNLINK.LOG", "qwk"}));
}

// Members of the old methods go to unzip; names it would read as patterns or options
// reach it as themselves.
TEST_F(CommandsTest, UnzipTakesEntryNamesLiterally) {
  if (!test::on_path("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not on PATH";
  std::vector<test::Entry> entries;
  for (const auto& [name, data] :
       std::vector<std::pair<std::string, std::string>>{{"M*.DAT", "star"},
                                                        {"MX.DAT", "x"},
                                                        {"C[1].DAT", "bracket"},
                                                        {"C1.DAT", "plain"},
                                                        {"-d", "dash"}}) {
    const std::optional<test::Entry> e = test::bzip2_entry(tp.dir, name, data);
    if (!e) GTEST_SKIP() << "no bzip2 program to make the members with";
    entries.push_back(*e);
  }
  tp.write_file("A[1]*.QWK", test::make_zip(entries));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"m*.dat", "star"}, {"MX.DAT", "x"}, {"c[1].dat", "bracket"}, {"-d", "dash"}};
  for (const auto& [member, content] : cases) {
    EXPECT_EQ(run("pkunzip -o a[1]*.qwk " + member + " >>TARNLINK.LOG"), 0) << member << log();
    EXPECT_EQ(tp.read_file(member), content) << member;
  }
}

// unzip shows the names of a DOS archive in another code page, so a directory named
// past ASCII reaches it as any byte there; never as a pattern that two entries fit,
// which would give both members one after the other.
TEST_F(CommandsTest, UnzipFindsOldMethodMembersUnderDirectoriesNamedPastAscii) {
  if (!test::on_path("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not on PATH";
  const auto bzip2 = [&](const std::string& name, const std::string& data) {
    return test::bzip2_entry(tp.dir, name, data);
  };
  const std::optional<test::Entry> dos = bzip2("\x8e\x99/MESSAGES.DAT", "the messages");
  const std::optional<test::Entry> alike = bzip2("AB/MESSAGES.DAT", "other messages");
  if (!dos || !alike) GTEST_SKIP() << "no bzip2 program to make the members with";
  struct Case {
    const char* what;
    std::vector<test::Entry> entries;
    std::string content;  // "" = not extracted
  };
  const std::vector<Case> cases = {
      {"alone", {*dos}, "the messages"},
      {"beside another that fits the same pattern", {*dos, *alike}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tp.write_file("TARNLINK.LOG", "");
    fs::remove(tp.dir / "MESSAGES.DAT");
    tp.write_file("OLD.QWK", test::make_zip(c.entries));
    const int status = run("pkunzip -o OLD.QWK MESSAGES.DAT >>TARNLINK.LOG");
    if (c.content.empty()) {
      EXPECT_NE(status, 0) << log();
      EXPECT_FALSE(tp.exists("MESSAGES.DAT"));
    } else {
      EXPECT_EQ(status, 0) << log();
      EXPECT_EQ(tp.read_file("MESSAGES.DAT"), c.content);
    }
  }
}

TEST_F(CommandsTest, ExtractedMemberNeverLeavesTheDirectory) {
  const fs::path outside = tp.dir.parent_path() / ("UP" + tp.dir.filename().string());
  const std::string up_name = outside.filename().string();
  const std::string absolute =
      (tp.dir.parent_path() / ("ABS" + tp.dir.filename().string())).string();
  tp.write_file("A.QWK", test::make_zip({{"../" + up_name, "up"}, {absolute, "abs"}}));
  EXPECT_EQ(run("pkunzip -o A.QWK " + up_name), 0);
  EXPECT_EQ(tp.read_file(up_name), "up");
  EXPECT_FALSE(fs::exists(outside));
  const std::string abs_name = fs::path(absolute).filename().string();
  EXPECT_EQ(run("pkunzip -o A.QWK " + abs_name), 0);
  EXPECT_EQ(tp.read_file(abs_name), "abs");
  EXPECT_FALSE(fs::exists(absolute));
  // A member word that is itself a path is refused.
  EXPECT_EQ(run("pkunzip -o A.QWK ../" + up_name + " >>TARNLINK.LOG"), kAdapterBadCommand);
  EXPECT_FALSE(fs::exists(outside));
}

// Stored and deflated members are inflated in-process: no unzip is needed for them.
TEST_F(CommandsTest, UnzipInflatesStoredAndDeflatedMembersItself) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "Line " + std::to_string(i) + " of the messages\r\n";
  tp.write_file(
      "A.QWK",
      test::make_zip({{"CONTROL.DAT", "the control file"},
                      {"MESSAGES.DAT", big, test::kMethodDeflated, test::raw_deflate(big, 9)}}));
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", tp.dir.c_str(), 1);
  const int messages = run("pkunzip -o A.QWK messages.dat >>TARNLINK.LOG");
  const int control = run("pkunzip -o A.QWK CONTROL.DAT >>TARNLINK.LOG");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(messages, 0) << log();
  EXPECT_EQ(control, 0) << log();
  EXPECT_EQ(tp.read_file("MESSAGES.DAT"), big);
  EXPECT_EQ(tp.read_file("CONTROL.DAT"), "the control file");
  EXPECT_EQ(log(), "  inflating: MESSAGES.DAT\r\n  inflating: CONTROL.DAT\r\n");
}

TEST_F(CommandsTest, UnzipFailuresSayWhyAndLeaveNothing) {
  const std::string dat = "the messages, which are long enough to be compressed well";
  std::string corrupt = test::raw_deflate(dat);
  corrupt[corrupt.size() / 2] ^= 0x55;
  const std::string control(size_t{1} << 20, 'c');
  std::string broken_directory = test::make_zip({{"MESSAGES.DAT", dat}});
  broken_directory[broken_directory.find("PK\x01\x02") + 3] = '\x03';
  struct Case {
    const char* what;
    std::string archive;  // "" = none
    std::string member;
    int status;
    const char* log_says;
  };
  const std::vector<Case> cases = {
      {"no archive", "", "MESSAGES.DAT", kAdapterNoArchive, "archive not found: A.QWK"},
      {"not an archive", "this is not a zip archive", "MESSAGES.DAT", kAdapterNoArchive,
       "pkunzip: A.QWK is not an archive this program reads; it starts with 74 68 69 73"},
      {"a zip with its directory damaged", broken_directory, "MESSAGES.DAT", kAdapterNoArchive,
       "pkunzip: A.QWK is not a readable ZIP archive"},
      {"no member", test::make_zip({{"CONTROL.DAT", "c"}}), "MESSAGES.DAT", kAdapterNoMember,
       "pkunzip: no member MESSAGES.DAT in A.QWK"},
      {"stored, wrong CRC", test::make_zip({{"MESSAGES.DAT", dat, 0, "", 0, true}}), "MESSAGES.DAT",
       kAdapterBadData, "pkunzip: damaged member MESSAGES.DAT in A.QWK"},
      {"deflated, wrong CRC",
       test::make_zip(
           {{"MESSAGES.DAT", dat, test::kMethodDeflated, test::raw_deflate(dat), 0, true}}),
       "MESSAGES.DAT", kAdapterBadData, "pkunzip: damaged member MESSAGES.DAT in A.QWK"},
      {"deflated, damaged data",
       test::make_zip({{"MESSAGES.DAT", dat, test::kMethodDeflated, corrupt}}), "MESSAGES.DAT",
       kAdapterBadData, "pkunzip: damaged member MESSAGES.DAT in A.QWK"},
      {"encrypted", test::make_zip({{"MESSAGES.DAT", dat, 0, "", 1}}), "MESSAGES.DAT",
       kAdapterUnsupported, "pkunzip: MESSAGES.DAT in A.QWK is encrypted, not extracted"},
      {"LZMA", test::make_zip({{"MESSAGES.DAT", dat, 14, "not really lzma"}}), "MESSAGES.DAT",
       kAdapterUnsupported, "MESSAGES.DAT in A.QWK is compressed with LZMA, a method"},
      {"reduce", test::make_zip({{"MESSAGES.DAT", dat, 3, "not really reduced"}}), "MESSAGES.DAT",
       kAdapterUnsupported, "is compressed with reduce"},
      {"control file past 1 MiB", test::make_zip({{"CONTROL.DAT", control + "c"}}), "CONTROL.DAT",
       kAdapterBadData, "pkunzip: CONTROL.DAT in A.QWK is larger than 1 MiB, not extracted"},
      {"control file inflating past 1 MiB",
       test::make_zip(
           {{"CONTROL.DAT", "small", test::kMethodDeflated, test::raw_deflate(control + "c")}}),
       "CONTROL.DAT", kAdapterBadData, "is larger than 1 MiB"},
      {"no member word", test::make_zip({{"CONTROL.DAT", "c"}}), "", kAdapterBadCommand,
       "pkunzip: name an archive and a member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tp.write_file("TARNLINK.LOG", "");
    fs::remove(tp.dir / "A.QWK");
    if (!c.archive.empty()) tp.write_file("A.QWK", c.archive);
    EXPECT_EQ(run("pkunzip -o A.QWK " + c.member + " >>TARNLINK.LOG"), c.status);
    EXPECT_NE(log().find(c.log_says), std::string::npos) << log();
    // One line says why.
    EXPECT_EQ(log().find("\r\n"), log().size() - 2) << log();
    EXPECT_FALSE(tp.exists("MESSAGES.DAT"));
    EXPECT_FALSE(tp.exists("CONTROL.DAT"));
    for (const auto& e : fs::directory_iterator(tp.dir)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  }
  // The bound holds, a control file of exactly 1 MiB is taken.
  tp.write_file("A.QWK", test::make_zip({{"CONTROL.DAT", control}}));
  EXPECT_EQ(run("pkunzip -o A.QWK CONTROL.DAT"), 0);
}

// The archivers open, make and place their files through the program's file layer,
// so a fault there is the adapter's failure: reported, logged, and nothing half made
// left, the old packet where it was.
TEST_F(CommandsTest, FileFaultsReachTheArchivers) {
  // Bytes that do not compress, so the archive too is far past the faults' byte.
  std::string dat;
  for (uint32_t x = 1; dat.size() < 200000; x = x * 1103515245 + 12345) {
    dat += static_cast<char>(x >> 24);
  }
  const std::string zip = test::make_zip({{"MESSAGES.DAT", dat}});
  const std::string lha = test::make_lha({{"MESSAGES.DAT", dat}});
  struct Case {
    const char* command;
    test::Fault fault;
    int status;
    std::string reason;
    const std::string& packet;
  } cases[] = {
      {"pkunzip -o A.QWK messages.dat",
       {test::Fault::Op::write, "MESSAGES.DAT", kErrDiskFull, 1000},
       kAdapterWriteFailed,
       "pkunzip: cannot write messages.dat: disk full",
       zip},
      {"pkunzip -o A.QWK messages.dat",
       {test::Fault::Op::create, "MESSAGES.DAT", kErrPermission},
       kAdapterWriteFailed,
       "pkunzip: cannot create messages.dat: Permission denied",
       zip},
      {"pkunzip -o A.QWK messages.dat",
       {test::Fault::Op::open_input, "A.QWK", kErrTooManyFiles},
       kAdapterReadFailed,
       "pkunzip: cannot read A.QWK: too many open files",
       zip},
      {"pkzip -ex NODE.REP NODE.MSG",
       {test::Fault::Op::write, "NODE.REP", kErrDiskFull, 1000},
       kAdapterWriteFailed,
       "pkzip: cannot write NODE.REP: disk full",
       zip},
      {"pkzip -ex NODE.REP NODE.MSG",
       {test::Fault::Op::close, "NODE.REP", kErrDeviceIo},
       kAdapterWriteFailed,
       "pkzip: cannot write NODE.REP: Input/output error",
       zip},
      {"pkzip -ex NODE.REP NODE.MSG",
       {test::Fault::Op::open_input, "NODE.MSG", kErrTooManyFiles},
       kAdapterReadFailed,
       "pkzip: cannot read NODE.MSG: too many open files",
       zip},
      // A packet of another format is placed through the same file layer.
      {"pkunzip -o A.QWK messages.dat",
       {test::Fault::Op::write, "MESSAGES.DAT", kErrDiskFull, 1000},
       kAdapterWriteFailed,
       "pkunzip: cannot write messages.dat: disk full",
       lha},
      {"pkunzip -o A.QWK messages.dat",
       {test::Fault::Op::close, "MESSAGES.DAT", kErrDeviceIo},
       kAdapterWriteFailed,
       "pkunzip: cannot write messages.dat: Input/output error",
       lha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    tp.files.faults = {c.fault};
    tp.write_file("TARNLINK.LOG", "");
    tp.write_file("A.QWK", c.packet);
    tp.write_file("NODE.MSG", dat);
    tp.write_file("NODE.REP", "the old packet");
    CommandReport report;
    EXPECT_EQ(commands->run(std::string(c.command) + " >>TARNLINK.LOG", report), c.status);
    EXPECT_EQ(report.reason, c.reason);
    EXPECT_TRUE(report.reason_logged);
    EXPECT_TRUE(report.made.empty()) << report.made;
    EXPECT_EQ(log(), c.reason + "\r\n");
    EXPECT_FALSE(tp.exists("MESSAGES.DAT"));
    EXPECT_EQ(tp.read_file("NODE.REP"), "the old packet");
    for (const auto& e : fs::directory_iterator(tp.dir)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  }
}

// Whatever the packet's format, any member the command names is put in place and
// reported as the ZIP reader's are.
TEST_F(CommandsTest, UnzipTakesAnyMemberOutOfAPacketOfAnotherFormat) {
  const test::Members members{
      {"CONTROL.DAT", "control"}, {"MESSAGES.DAT", "messages"}, {"HEADERS.DAT", "[1]\r\n"}};
  for (const test::Format& format : test::formats()) {
    SCOPED_TRACE(format.name);
    if (!format.tool.empty() && !test::on_path(format.tool)) continue;
    const std::optional<std::string> packet = format.make(tp.dir / "scratch", members);
    if (!packet) continue;
    tp.write_file("QWK/HOST.QWK", *packet);
    for (const auto& [name, data] : members) {
      tp.write_file("TARNLINK.LOG", "");
      CommandReport report;
      EXPECT_EQ(commands->run("pkunzip -o QWK\\HOST.qwk " + name + " >>TARNLINK.LOG", report), 0)
          << report.reason;
      EXPECT_EQ(tp.read_file(name), data);
      EXPECT_EQ(report.made, (tp.dir / name).string());
      EXPECT_TRUE(log().ends_with("  inflating: " + name + "\r\n")) << log();
      fs::remove(tp.dir / name);
    }
  }
}

TEST_F(CommandsTest, ZipBuildsTheReplyPacketInPlace) {
  fs::create_directories(tp.dir / "rep");
  tp.write_file("NODE.MSG", std::string(5000, 'm'));
  CommandReport report;
  EXPECT_EQ(commands->run("pkzip -ex \\REP\\NODE.REP NODE.MSG >>TARNLINK.LOG", report), 0);
  ASSERT_TRUE(tp.exists("rep/NODE.REP"));
  // The caller learns what was placed, so a run sharing the REP path that sets the
  // packet aside a moment later cannot make this one look failed.
  EXPECT_EQ(report.made, (tp.dir / "rep" / "NODE.REP").string());
  EXPECT_TRUE(report.set_aside.empty());
  std::string listing;
  int start_errno = 0;
  ChildSetup child;
  child.capture = true;
  EXPECT_EQ(run_child(
                {"unzip", "-Z1", (tp.dir / "rep/NODE.REP").string()}, child,
                [&](std::string_view piece) {
                  listing.append(piece);
                  return true;
                },
                start_errno),
            0);
  EXPECT_EQ(listing, "NODE.MSG\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(tp.dir / "rep"), fs::directory_iterator()), 1);

  // A failed packing leaves the packet that was there.
  EXPECT_EQ(run("pkzip -ex \\REP\\NODE.REP GONE.MSG >>TARNLINK.LOG"), kAdapterNothingToPack);
  EXPECT_TRUE(tp.exists("rep/NODE.REP"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tp.dir / "rep"), fs::directory_iterator()), 1);
}

// The reply packet's HEADERS.DAT: a second file, stored under the name "-as" gives
// it, after the first; the unzipper lists the members it saw for its caller.
TEST_F(CommandsTest, ZipPacksASecondFileUnderTheNameItIsGiven) {
  tp.write_file("NODE.MSG", std::string(5000, 'm'));
  tp.write_file("NODE.HDR", "[80]\r\nConference: 1\r\n\r\n");
  EXPECT_EQ(run("pkzip -ex NODE.REP NODE.MSG NODE.HDR -as HEADERS.DAT >>TARNLINK.LOG"), 0);
  auto tool = [&](const std::vector<std::string>& argv) {
    std::string out;
    int start_errno = 0;
    ChildSetup child;
    child.capture = true;
    const int status = run_child(
        argv, child,
        [&](std::string_view piece) {
          out.append(piece);
          return true;
        },
        start_errno);
    return status == 0 ? out : "status " + std::to_string(status);
  };
  const std::string rep = (tp.dir / "NODE.REP").string();
  EXPECT_EQ(tool({"unzip", "-Z1", rep}), "NODE.MSG\nHEADERS.DAT\n");
  EXPECT_EQ(tool({"unzip", "-p", rep, "NODE.MSG"}), tp.read_file("NODE.MSG"));
  EXPECT_EQ(tool({"unzip", "-p", rep, "HEADERS.DAT"}), tp.read_file("NODE.HDR"));
  EXPECT_NE(tool({"unzip", "-t", rep}).find("No errors detected"), std::string::npos);
  EXPECT_NE(log().find("  adding: NODE.MSG ("), std::string::npos);
  EXPECT_NE(log().find("  adding: HEADERS.DAT ("), std::string::npos);

  CommandReport report;
  tp.write_file("qwk/host.qwk", test::make_zip({{"MESSAGES.DAT", "m"}, {"Headers.Dat", "h"}}));
  EXPECT_EQ(commands->run("pkunzip -o qwk/host.qwk messages.dat", report), 0);
  EXPECT_EQ(report.members, (std::vector<std::string>{"MESSAGES.DAT", "Headers.Dat"}));

  for (const char* words : {"-as HEADERS.DAT NODE.MSG", "NODE.MSG -as", "NODE.MSG -as a\\b.dat"}) {
    SCOPED_TRACE(words);
    EXPECT_EQ(run(std::string("pkzip -ex OTHER.REP ") + words), kAdapterBadCommand);
    EXPECT_FALSE(tp.exists("OTHER.REP"));
  }
}

TEST_F(CommandsTest, NoShellEverReadsTheText) {
  tp.write_file("NODE.MSG", "m");
  for (const std::string id :
       {"HOST;touch X", "$(touch X)", "`touch X`", "HOST|touch X", "HOST&&touch X"}) {
    run("pkunzip -o " + id + ".QWK MESSAGES.DAT >>TARNLINK.LOG");
    run("pkzip -ex " + id + ".REP NODE.MSG >>TARNLINK.LOG");
    EXPECT_FALSE(tp.exists("X")) << id;
    EXPECT_FALSE(tp.exists("X)")) << id;
    EXPECT_FALSE(tp.exists("X`")) << id;
  }
}

TEST_F(CommandsTest, OtherProgramsRunFromPathInTheDirectory) {
  EXPECT_EQ(run("true"), 0);
  EXPECT_EQ(run("false"), 1);
  EXPECT_EQ(run("pwd >>OUT.TXT"), 0);
  EXPECT_EQ(fs::path(tp.read_file("OUT.TXT").substr(0, tp.read_file("OUT.TXT").size() - 1)),
            fs::canonical(tp.dir));
  // Standard input is empty, so nothing can wait for a key.
  EXPECT_EQ(run("cat >>IN.TXT"), 0);
  EXPECT_EQ(tp.read_file("IN.TXT"), "");
  EXPECT_EQ(run("no-such-program-here x >>TARNLINK.LOG"), Commands::kCannotRun);
  EXPECT_NE(log().find("Bad command or file name: no-such-program-here"), std::string::npos);
}

// Without Info-ZIP on PATH, only the members of the old methods cannot be read.
TEST_F(CommandsTest, WithoutUnzipOnlyOldMethodsCannotRun) {
  const std::optional<test::Entry> bzip2 = test::bzip2_entry(tp.dir, "MESSAGES.DAT", "m");
  if (!bzip2) GTEST_SKIP() << "no bzip2 program to make the member with";
  tp.write_file("OLD.QWK", test::make_zip({*bzip2}));
  tp.write_file("NEW.QWK", test::make_zip({{"MESSAGES.DAT", "m"}}));
  tp.write_file("NODE.MSG", "m");
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", tp.dir.c_str(), 1);
  const int old_method = run("pkunzip -o OLD.QWK MESSAGES.DAT >>TARNLINK.LOG");
  const int stored = run("pkunzip -o NEW.QWK MESSAGES.DAT >>TARNLINK.LOG");
  const int zipped = run("pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(old_method, Commands::kCannotRun);
  EXPECT_NE(log().find("Bad command or file name: unzip"), std::string::npos) << log();
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(zipped, 0);
  EXPECT_TRUE(tp.exists("NODE.REP"));
}

// bzip2 members go through unzip and come out whole.
TEST_F(CommandsTest, UnzipReadsOldMethodsThroughInfoZip) {
  if (!test::on_path("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not on PATH";
  std::string dat;
  for (int i = 0; i < 5000; ++i) dat += "message " + std::to_string(i) + "\r\n";
  const std::optional<test::Entry> bzip2 = test::bzip2_entry(tp.dir, "MESSAGES.DAT", dat);
  if (!bzip2) GTEST_SKIP() << "no bzip2 program to make the member with";
  tp.write_file("OLD.QWK", test::make_zip({*bzip2}));
  EXPECT_EQ(run("pkunzip -o OLD.QWK MESSAGES.DAT >>TARNLINK.LOG"), 0) << log();
  EXPECT_EQ(tp.read_file("MESSAGES.DAT"), dat);
  EXPECT_EQ(log(), "  inflating: MESSAGES.DAT\r\n");
}

}  // namespace
}  // namespace tl
