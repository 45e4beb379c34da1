#include "archive/command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "archive/adapter_support.h"
#include "archive/archive_fixtures.h"
#include "archive/child_process.h"
#include "platform/set_aside.h"
#include "support/test_platform.h"
#include "zip_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The names in a directory a packet was placed in, but for the user's lock file there.
std::vector<std::string> names_but_the_lock(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != user_lock_name()) names.push_back(e.path().filename());
  }
  return names;
}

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
      // A double-quoted word is one word, blanks and all; a quote inside a word is
      // part of it.
      {"pkunzip -o \"/srv/my bbs/qwk/HOST.qwk\"  messages.dat >>tarnlink.log",
       {"pkunzip", "-o", "/srv/my bbs/qwk/HOST.qwk", "messages.dat"},
       "tarnlink.log"},
      {"run \"a  b\"c \"\" x\"y \">>not a file\" \"open",
       {"run", "a  b", "c", "", "x\"y", ">>not a file", "open"},
       ""},
      {"run >> \"my log\"", {"run"}, "my log"},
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
                                                {"deep/other.dat", "other"},
                                                {"Deep/Messages.Dat", "the messages"}}));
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
    entries.push_back(test::deflate64_entry(name, data));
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
  const test::Entry dos = test::deflate64_entry("\x8e\x99/MESSAGES.DAT", "the messages");
  const test::Entry alike = test::deflate64_entry("AB/MESSAGES.DAT", "other messages");
  struct Case {
    const char* what;
    std::vector<test::Entry> entries;
    std::string content;  // "" = not extracted
  };
  const std::vector<Case> cases = {
      {"alone", {dos}, "the messages"},
      {"beside another that fits the same pattern", {dos, alike}, ""},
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
      {"no archive", "", "MESSAGES.DAT", kAdapterNoArchive, "archive not found: a.qwk"},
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
      {"LZMA, not really", test::make_zip({{"MESSAGES.DAT", dat, 14, "not really lzma"}}),
       "MESSAGES.DAT", kAdapterBadData, "pkunzip: damaged member MESSAGES.DAT in A.QWK"},
      {"Zstandard", test::make_zip({{"MESSAGES.DAT", dat, 93, "not really zstd"}}), "MESSAGES.DAT",
       kAdapterUnsupported, "MESSAGES.DAT in A.QWK is compressed with Zstandard, a method"},
      {"reduce", test::make_zip({{"MESSAGES.DAT", dat, 3, "not really reduced"}}), "MESSAGES.DAT",
       kAdapterUnsupported, "is compressed with reduce"},
      {"control file past 1 MiB", test::make_zip({{"CONTROL.DAT", control + "c"}}), "CONTROL.DAT",
       kAdapterBadData, "pkunzip: CONTROL.DAT in A.QWK is larger than 1 MiB, not extracted"},
      {"control file inflating past its declared size",
       test::make_zip(
           {{"CONTROL.DAT", "small", test::kMethodDeflated, test::raw_deflate(control + "c")}}),
       "CONTROL.DAT", kAdapterBadData,
       "pkunzip: CONTROL.DAT in A.QWK is larger than its archive says: the packet is damaged"},
      {"deflated past its declared size",
       test::make_zip({{"MESSAGES.DAT", dat, test::kMethodDeflated,
                        test::raw_deflate(std::string(size_t{64} << 20, 'z'))}}),
       "MESSAGES.DAT", kAdapterBadData,
       "pkunzip: MESSAGES.DAT in A.QWK is larger than its archive says: the packet is damaged"},
      {"two members of one name",
       test::make_zip({{"MESSAGES.DAT", dat}, {"control.dat", "c"}, {"messages.dat", dat}}),
       "MESSAGES.DAT", kAdapterBadData,
       "pkunzip: A.QWK holds two members named MESSAGES.DAT: MESSAGES.DAT and messages.dat"},
      {"two of one name, one in a directory",
       test::make_zip({{"A/MESSAGES.DAT", dat}, {"Messages.dat", dat}}), "MESSAGES.DAT",
       kAdapterBadData,
       "A.QWK holds two members named MESSAGES.DAT: A/MESSAGES.DAT and Messages.dat"},
      {"stored name and real file name", test::make_zip({{"Sub/Messages.Dat", dat, 0, "", 1}}),
       "messages.dat", kAdapterUnsupported,
       "pkunzip: Messages.Dat in A.QWK is encrypted, not extracted"},
      {"no member word", test::make_zip({{"CONTROL.DAT", "c"}}), "", kAdapterBadCommand,
       "pkunzip: name an archive and a member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tp.write_file("TARNLINK.LOG", "");
    fs::remove(tp.dir / "A.QWK");
    if (!c.archive.empty()) tp.write_file("A.QWK", c.archive);
    // The packet as the command names it, the real name in the reason.
    EXPECT_EQ(run("pkunzip -o a.qwk " + c.member + " >>TARNLINK.LOG"), c.status);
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
// The names in the directory that are temporary files of the program.
std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) {
      names.push_back(e.path().filename());
    }
  }
  return names;
}

// Everything a reader gets of a file, in blocks of 128 bytes, as the message loop
// reads it.
std::string read_all(InputFile& file) {
  std::string bytes;
  char block[128];
  for (size_t got = sizeof block; got == sizeof block;) {
    EXPECT_EQ(file.read(block, sizeof block, got), kNoError);
    bytes.append(block, got);
  }
  EXPECT_TRUE(file.at_end());
  return bytes;
}

// A ZIP member libzip inflates goes on being inflated after the command returns:
// the entries and the member's place are known at once, the file reads as the member
// is, its size the declared one from the start, another member can be unpacked
// meanwhile, and the member is in place under its name at the finish. Another
// reader's member is unpacked whole before the command returns, as ever.
TEST_F(CommandsTest, UnzipBehindReadsTheMessageFileWhileItIsInflated) {
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "Line " + std::to_string(i) + " of the messages\r\n";
  struct Case {
    const char* what;
    std::string packet;
    bool behind;
  } cases[] = {
      {"stored", test::make_zip({{"CONTROL.DAT", "control"}, {"MESSAGES.DAT", big}}), true},
      {"deflated",
       test::make_zip({{"CONTROL.DAT", "control"},
                       {"MESSAGES.DAT", big, test::kMethodDeflated, test::raw_deflate(big, 9)}}),
       true},
      {"LHA", test::make_lha({{"CONTROL.DAT", "control"}, {"MESSAGES.DAT", big}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tp.write_file("TARNLINK.LOG", "");
    fs::remove(tp.dir / "MESSAGES.DAT");
    fs::remove(tp.dir / "CONTROL.DAT");
    tp.write_file("A.QWK", c.packet);
    CommandReport report;
    std::unique_ptr<InputFile> file;
    ASSERT_EQ(commands->run_behind("pkunzip -o A.QWK messages.dat >>TARNLINK.LOG", report, file), 0)
        << log();
    EXPECT_EQ(report.made, (tp.dir / "MESSAGES.DAT").string());
    EXPECT_EQ(report.members, (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT"}));
    ASSERT_EQ(file != nullptr, c.behind);
    EXPECT_EQ(run("pkunzip -o A.QWK control.dat >>TARNLINK.LOG"), 0);
    if (file) {
      EXPECT_EQ(file->size(), static_cast<int64_t>(big.size()));
      EXPECT_TRUE(read_all(*file) == big);
    }
    CommandReport finished;
    EXPECT_EQ(commands->finish_behind(finished), 0);
    EXPECT_EQ(finished.made, c.behind ? report.made : "");
    EXPECT_TRUE(tp.read_file("MESSAGES.DAT") == big);
    EXPECT_EQ(tp.read_file("CONTROL.DAT"), "control");
    EXPECT_EQ(log(), "  inflating: MESSAGES.DAT\r\n  inflating: CONTROL.DAT\r\n");
    file.reset();
    EXPECT_TRUE(tp.exists("MESSAGES.DAT"));
    EXPECT_TRUE(temporaries_in(tp.dir).empty());
  }
}

// A member found bad only as it is inflated (its CRC at the end, its length against
// the declared one, the disk) reads as far as its bytes went; the finish gives the
// failure as the command would have given it, with its line in the log, and
// nothing of the member stays.
TEST_F(CommandsTest, UnzipBehindFailuresComeAtTheFinish) {
  std::string dat;
  for (int i = 0; i < 20000; ++i) dat += "Line " + std::to_string(i) + " of the messages\r\n";
  const std::string longer = dat + "and then some more";
  // A deflated member whose CRC is that of its bytes, its declared size more than
  // they are.
  const std::string cut = dat.substr(0, dat.size() - 1000);
  std::string short_of_declared =
      test::make_zip({{"MESSAGES.DAT", dat, test::kMethodDeflated, test::raw_deflate(cut)}});
  const auto cut_crc = static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(cut.data()), static_cast<uInt>(cut.size())));
  for (const size_t at : {size_t{14}, short_of_declared.find("PK\x01\x02") + 16}) {
    for (int i = 0; i < 4; ++i) short_of_declared[at + i] = static_cast<char>(cut_crc >> (8 * i));
  }
  struct Case {
    const char* what;
    std::string packet;
    test::Fault fault;  // with an empty name: none
    int status;
    std::string reason;
  } cases[] = {
      {"stored, wrong CRC",
       test::make_zip({{"MESSAGES.DAT", dat, test::kMethodStored, "", 0, true}}),
       {},
       kAdapterBadData,
       "pkunzip: damaged member MESSAGES.DAT in A.QWK: CRC error"},
      {"deflated, wrong CRC",
       test::make_zip(
           {{"MESSAGES.DAT", dat, test::kMethodDeflated, test::raw_deflate(dat), 0, true}}),
       {},
       kAdapterBadData,
       "pkunzip: damaged member MESSAGES.DAT in A.QWK: CRC error"},
      {"deflated, shorter than declared",
       test::make_zip({{"MESSAGES.DAT", dat, test::kMethodDeflated,
                        test::raw_deflate(dat.substr(0, dat.size() / 2))}}),
       {},
       kAdapterBadData,
       "pkunzip: damaged member MESSAGES.DAT in A.QWK: CRC error"},
      {"deflated, its CRC right, shorter than declared",
       short_of_declared,
       {},
       kAdapterBadData,
       "pkunzip: MESSAGES.DAT in A.QWK is shorter than its archive says: the packet is damaged"},
      {"deflated, longer than declared",
       test::make_zip({{"MESSAGES.DAT", dat, test::kMethodDeflated, test::raw_deflate(longer)}}),
       {},
       kAdapterBadData,
       "pkunzip: MESSAGES.DAT in A.QWK is larger than its archive says: the packet is damaged"},
      {"disk full", test::make_zip({{"MESSAGES.DAT", dat}}),
       test::Fault{test::Fault::Op::write, "MESSAGES.DAT", kErrDiskFull, 300000},
       kAdapterWriteFailed, "pkunzip: cannot write messages.dat: disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tp.files.faults.clear();
    if (!c.fault.name.empty()) tp.files.faults.push_back(c.fault);
    tp.write_file("TARNLINK.LOG", "");
    tp.write_file("A.QWK", c.packet);
    CommandReport report;
    std::unique_ptr<InputFile> file;
    ASSERT_EQ(commands->run_behind("pkunzip -o A.QWK messages.dat >>TARNLINK.LOG", report, file),
              0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), static_cast<int64_t>(dat.size()));
    const std::string got = read_all(*file);
    EXPECT_LE(got.size(), dat.size());
    EXPECT_TRUE(got == dat.substr(0, got.size()));
    CommandReport finished;
    EXPECT_EQ(commands->finish_behind(finished), c.status);
    EXPECT_EQ(finished.reason, c.reason);
    EXPECT_TRUE(finished.reason_logged);
    EXPECT_TRUE(finished.made.empty());
    EXPECT_EQ(log(), "  inflating: MESSAGES.DAT\r\n" + c.reason + "\r\n");
    EXPECT_EQ(tp.read_file("A.QWK"), c.packet);
    EXPECT_FALSE(tp.exists("MESSAGES.DAT"));
    EXPECT_TRUE(temporaries_in(tp.dir).empty());
    // Nothing is left to finish.
    EXPECT_EQ(commands->finish_behind(finished), 0);
  }
}

// The packing begun on the reply message file while the message file is still
// being unpacked is sized by the message file's declared size, so the packet is the
// one a packing of the whole file makes.
TEST_F(CommandsTest, PackingBegunWhileUnpackingIsSizedByTheMessageFile) {
  std::string msg;
  for (uint32_t x = 1; msg.size() < (size_t{3} << 20); x = x * 1103515245 + 12345) {
    msg += (x >> 28) == 0 ? static_cast<char>(x >> 20) : "Message text of the board\r\n"[x % 27];
  }
  tp.write_file("A.QWK", test::make_zip({{"MESSAGES.DAT", msg}}));
  const std::string pack = "pkzip -ex NODE.REP NODE.MSG";
  // The packets' times are the file's.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  auto stamp = [&] { ::utimensat(AT_FDCWD, (tp.dir / "NODE.MSG").c_str(), times, 0); };
  tp.write_file("NODE.MSG", msg);
  stamp();
  ASSERT_EQ(run(pack), 0);
  const std::string whole = tp.read_file("NODE.REP");
  fs::remove(tp.dir / "NODE.REP");
  fs::remove(tp.dir / "NODE.MSG");

  CommandReport report;
  std::unique_ptr<InputFile> messages;
  ASSERT_EQ(commands->run_behind("pkunzip -o A.QWK messages.dat", report, messages), 0);
  ASSERT_TRUE(messages);
  std::unique_ptr<OutputFile> file;
  ASSERT_EQ(tp.files.create_output("NODE.MSG", file), kNoError);
  file = commands->run_ahead(pack, "MESSAGES.DAT", std::move(file));
  ASSERT_EQ(file->write(msg), kNoError);
  ASSERT_EQ(file->close(), kNoError);
  stamp();
  EXPECT_EQ(commands->finish_behind(report), 0);
  ASSERT_EQ(run(pack), 0);
  const std::string rep = tp.read_file("NODE.REP");
  EXPECT_EQ(rep.size(), whole.size());
  EXPECT_TRUE(rep == whole);
}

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
  EXPECT_EQ(names_but_the_lock(tp.dir / "rep"), std::vector<std::string>{"NODE.REP"});

  // A failed packing leaves the packet that was there.
  EXPECT_EQ(run("pkzip -ex \\REP\\NODE.REP GONE.MSG >>TARNLINK.LOG"), kAdapterNothingToPack);
  EXPECT_TRUE(tp.exists("rep/NODE.REP"));
  EXPECT_EQ(names_but_the_lock(tp.dir / "rep"), std::vector<std::string>{"NODE.REP"});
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

// Without Info-ZIP on PATH, only the members of the oldest methods cannot be read, and
// the reason says which method needs what.
TEST_F(CommandsTest, WithoutUnzipOnlyOldMethodsCannotRun) {
  tp.write_file("OLD.QWK", test::make_zip({test::deflate64_entry("Messages.Dat", "m")}));
  tp.write_file("NEW.QWK", test::make_zip({{"MESSAGES.DAT", "m"}}));
  tp.write_file("NODE.MSG", "m");
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", tp.dir.c_str(), 1);
  CommandReport report;
  const int old_method = commands->run("pkunzip -o old.qwk MESSAGES.DAT >>TARNLINK.LOG", report);
  const int stored = run("pkunzip -o NEW.QWK MESSAGES.DAT >>TARNLINK.LOG");
  const int zipped = run("pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(old_method, Commands::kCannotRun);
  EXPECT_EQ(report.reason,
            "pkunzip: Messages.Dat in OLD.QWK is compressed with deflate64; install the Debian "
            "package unzip to read it");
  EXPECT_NE(log().find(report.reason), std::string::npos) << log();
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(zipped, 0);
  EXPECT_TRUE(tp.exists("NODE.REP"));
}

// Members of the oldest methods go through unzip and come out whole.
TEST_F(CommandsTest, UnzipReadsOldMethodsThroughInfoZip) {
  if (!test::on_path("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not on PATH";
  std::string dat;
  for (int i = 0; i < 5000; ++i) dat += "message " + std::to_string(i) + "\r\n";
  tp.write_file("OLD.QWK", test::make_zip({test::deflate64_entry("MESSAGES.DAT", dat)}));
  EXPECT_EQ(run("pkunzip -o OLD.QWK MESSAGES.DAT >>TARNLINK.LOG"), 0) << log();
  EXPECT_EQ(tp.read_file("MESSAGES.DAT"), dat);
  EXPECT_EQ(log(), "  inflating: MESSAGES.DAT\r\n");
}

// bzip2, LZMA and xz members are read in-process (no unzip on PATH), CRC checked; a
// stream cut short ends as a damaged member or, where the decoder never needs the
// missing bytes, as the whole member, and never hangs.
TEST_F(CommandsTest, UnzipReadsBzip2LzmaAndXzItself) {
  std::string dat;
  for (int i = 0; i < 20000; ++i) dat += "message " + std::to_string(i) + " of the packet\r\n";
  const std::vector<std::pair<const char*, std::optional<test::Entry>>> packers = {
      {"bzip2", test::bzip2_entry(tp.dir, "MESSAGES.DAT", dat)},
      {"LZMA", test::lzma_entry(tp.dir, "MESSAGES.DAT", dat)},
      {"xz", test::xz_entry(tp.dir, "MESSAGES.DAT", dat)},
  };
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  for (const auto& [what, entry] : packers) {
    SCOPED_TRACE(what);
    if (!entry) {
      ADD_FAILURE() << "no program here to make a " << what << " member with";
      continue;
    }
    struct Form {
      const char* what;
      test::Entry entry;
      bool whole;  // must come out whole
    };
    test::Entry wrong_crc = *entry;
    wrong_crc.wrong_crc = true;
    test::Entry cut = *entry;
    cut.packed.pop_back();
    test::Entry halved = *entry;
    halved.packed.resize(halved.packed.size() / 2);
    const std::vector<Form> forms = {{"whole", *entry, true},
                                     {"wrong CRC", wrong_crc, false},
                                     {"one byte short", cut, false},
                                     {"cut in half", halved, false}};
    for (const Form& f : forms) {
      SCOPED_TRACE(f.what);
      tp.write_file("TARNLINK.LOG", "");
      fs::remove(tp.dir / "MESSAGES.DAT");
      tp.write_file("A.QWK", test::make_zip({f.entry}));
      setenv("PATH", tp.dir.c_str(), 1);
      const int status = run("pkunzip -o A.QWK MESSAGES.DAT >>TARNLINK.LOG");
      setenv("PATH", old_path.c_str(), 1);
      if (f.whole || status == 0) {
        EXPECT_EQ(status, 0) << log();
        EXPECT_EQ(tp.read_file("MESSAGES.DAT"), dat);
      } else {
        EXPECT_EQ(status, kAdapterBadData) << log();
        EXPECT_NE(log().find("pkunzip: damaged member MESSAGES.DAT in A.QWK"), std::string::npos)
            << log();
        EXPECT_FALSE(tp.exists("MESSAGES.DAT"));
      }
    }
  }
}

// unzip, bounded: a child that writes nothing for too long, or that spins past its CPU
// time, is stopped, and the run says the unpacker made no progress; one that fails
// without a word gets a line of its own. The bounds are shortened here; the stand-ins
// for unzip take the real one's place on PATH.
TEST_F(CommandsTest, AStuckOrFailingUnzipIsReported) {
  const fs::path bin = tp.dir / "bin";
  fs::create_directories(bin);
  tp.write_file("A.QWK", test::make_zip({test::deflate64_entry("MESSAGES.DAT", "m")}));
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  const std::string stuck =
      "pkunzip: cannot unpack MESSAGES.DAT from A.QWK (the unpacker made no progress)";
  struct Case {
    const char* what;
    std::string script;
    ToolBounds bounds;
    int status;
    std::string reason;
  };
  // The CPU time allowed is the base and a second for each MiB of the member.
  for (const auto& [what, script, bounds, expected_status, reason] :
       std::vector<Case>{{"silent", "exec sleep 1000\n", {300, 600}, kAdapterBadData, stuck},
                         {"spinning", "while :; do :; done\n", {600000, 0}, kAdapterBadData, stuck},
                         {"failing without a word",
                          "exit 11\n",
                          {},
                          11,
                          "pkunzip: unzip could not unpack MESSAGES.DAT from A.QWK (status 11)"}}) {
    std::unique_ptr<Commands> bounded = make_host_commands(tp.dir.string(), tp.files, bounds);
    SCOPED_TRACE(what);
    tp.write_file("TARNLINK.LOG", "");
    tp.write_file("bin/unzip", std::string("#!/bin/sh\n") + script);
    fs::permissions(bin / "unzip", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    CommandReport report;
    const auto started = std::chrono::steady_clock::now();
    const int status = bounded->run("pkunzip -o A.QWK MESSAGES.DAT >>TARNLINK.LOG", report);
    const auto took = std::chrono::steady_clock::now() - started;
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(status, expected_status);
    EXPECT_EQ(report.reason, reason);
    EXPECT_EQ(log(), reason + "\r\n");
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_FALSE(tp.exists("MESSAGES.DAT"));
  }
}

}  // namespace
}  // namespace tl
