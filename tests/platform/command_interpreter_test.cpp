/*
 * Checks how DOS command text is split into words and carried out on the host, where pkunzip and
 * pkzip lines go to unzip and zip and other names are looked up on PATH. The fixture runs each
 * text in a temporary directory and reads back the log that the >> redirections append to.
 * Archives for the unzip tests come from make_zip, which builds them in memory. Tests then compare
 * the returned status, the log and the files left in the directory, as a failed command must not
 * leave a partial result.
 */
#include "platform/command_interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/zip_adapters.h"
#include "support/test_platform.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(SplitCommand, WordsAndRedirection) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::string append_file;
  };
  // The last >> that has a name wins: ">>a >>b" gives b, and ">>a >>" keeps a. Inside a word it is
  // ordinary text, so a>>b stays one word, and shell characters have no meaning either.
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

// A stored (uncompressed) zip archive with the given entry names and contents, so
// a test can hold names no archiver would write.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The CRC-32 of the zip format: it starts from all ones, takes the low bit first and is inverted
  // at the end. It must be right, because unzip checks the extracted bytes against it.
  auto crc32 = [](const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
      crc ^= byte;
      // The subtraction gives all ones when the low bit is set and zero when it is not, so the
      // polynomial is applied only for a set bit.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  // Zip fields are stored low byte first, whatever the byte order of the machine.
  auto u16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& out, uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  std::string body, central;
  for (const auto& [name, data] : entries) {
    // Taken before the entry is appended, so it points at the entry's local header. A first entry
    // with a 1-byte name and 2 bytes of data takes 30 + 1 + 2 bytes, which puts the second at 33.
    const uint32_t offset = static_cast<uint32_t>(body.size());
    const uint32_t crc = crc32(data);
    const auto size = static_cast<uint32_t>(data.size());
    u32(body, 0x04034b50);
    // The date 0x21 is 1980-01-01, the earliest the format can hold: year 0, month 1 << 5, day 1.
    for (uint32_t v : {10u, 0u, 0u, 0u, 0x21u}) u16(body, v);  // version, flags, method, time, date
    u32(body, crc);
    // Compressed and uncompressed size are the same because the data is only stored.
    u32(body, size);
    u32(body, size);
    u16(body, static_cast<uint32_t>(name.size()));
    u16(body, 0);
    body += name + data;
    u32(central, 0x02014b50);
    for (uint32_t v : {20u, 10u, 0u, 0u, 0u, 0x21u}) u16(central, v);
    u32(central, crc);
    u32(central, size);
    u32(central, size);
    u16(central, static_cast<uint32_t>(name.size()));
    for (int k = 0; k < 4; ++k) u16(central, 0);  // extra, comment, disk, internal attributes
    u32(central, 0);
    u32(central, offset);
    central += name;
  }
  std::string zip = body + central;
  u32(zip, 0x06054b50);
  u16(zip, 0);
  u16(zip, 0);
  // The number of entries on this disk, then the number in the whole archive.
  u16(zip, static_cast<uint32_t>(entries.size()));
  u16(zip, static_cast<uint32_t>(entries.size()));
  u32(zip, static_cast<uint32_t>(central.size()));
  // The central directory follows the entries directly, so it begins where the body ends.
  u32(zip, static_cast<uint32_t>(body.size()));
  u16(zip, 0);
  return zip;
}

class CommandsTest : public ::testing::Test {
 protected:
  int run(const std::string& text) { return commands->run(text); }
  std::string log() { return tp.read_file("TARNLINK.LOG"); }

  test::TestPlatform tp;
  // Made from tp.dir, so it must stay declared after tp: members are initialised in the order of
  // declaration.
  std::unique_ptr<Commands> commands = make_host_commands(tp.dir.string());
};

TEST_F(CommandsTest, UnzipPicksTheMemberWithoutRegardToCase) {
  // The member in deep/ comes first and also matches by its last name, yet the one at the top
  // level must be taken.
  tp.write_file("qwk/host.qwk", make_zip({{"control.dat", "control"},
                                          {"deep/messages.dat", "deeper"},
                                          {"Messages.Dat", "the messages"}}));
  tp.write_file("MESSAGES.DAT", "old");
  EXPECT_EQ(run("pkunzip -o \\QWK\\HOST.QWK  messages.dat >>tarnlink.log"), 0);
  EXPECT_EQ(tp.read_file("MESSAGES.DAT"), "the messages");
  EXPECT_NE(log().find("inflating: messages.dat"), std::string::npos) << log();

  EXPECT_EQ(run("PKUNZIP -o qwk/host.qwk CONTROL.DAT"), 0);
  EXPECT_EQ(tp.read_file("CONTROL.DAT"), "control");
  // Nothing but the two members and the log is left in the directory.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tp.dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT", "TARNLINK.LOG", "qwk"}));
}

// Names that unzip would read as patterns or options reach it as themselves.
TEST_F(CommandsTest, UnzipTakesEntryNamesLiterally) {
  tp.write_file("A[1]*.QWK", make_zip({{"M*.DAT", "star"},
                                       {"MX.DAT", "x"},
                                       {"C[1].DAT", "bracket"},
                                       {"C1.DAT", "plain"},
                                       {"-d", "dash"}}));
  // Read as a pattern, m*.dat would match MX.DAT too and c[1].dat would match C1.DAT; -d would be
  // taken as an option.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"m*.dat", "star"}, {"MX.DAT", "x"}, {"c[1].dat", "bracket"}, {"-d", "dash"}};
  for (const auto& [member, content] : cases) {
    EXPECT_EQ(run("pkunzip -o a[1]*.qwk " + member + " >>TARNLINK.LOG"), 0) << member << log();
    EXPECT_EQ(tp.read_file(member), content) << member;
  }
}

TEST_F(CommandsTest, ExtractedMemberNeverLeavesTheDirectory) {
  const fs::path outside = tp.dir.parent_path() / ("UP" + tp.dir.filename().string());
  const std::string up_name = outside.filename().string();
  const std::string absolute =
      (tp.dir.parent_path() / ("ABS" + tp.dir.filename().string())).string();
  // Both stored names lead out of the directory. The members are asked for by their last name
  // alone and must land in the directory under that name.
  tp.write_file("A.QWK", make_zip({{"../" + up_name, "up"}, {absolute, "abs"}}));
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

TEST_F(CommandsTest, UnzipFailuresSayWhyAndLeaveNothing) {
  tp.write_file("BAD.QWK", "this is not a zip archive");
  tp.write_file("A.QWK", make_zip({{"CONTROL.DAT", "c"}}));
  const std::vector<std::pair<std::string, int>> cases = {
      {"pkunzip -o NONE.QWK MESSAGES.DAT", kAdapterNoArchive},
      {"pkunzip -o A.QWK MESSAGES.DAT", kAdapterNoMember},
      {"pkunzip -o BAD.QWK MESSAGES.DAT", -2},  // unzip's own status
      {"pkunzip -o", kAdapterBadCommand},
  };
  for (const auto& [text, status] : cases) {
    // Emptied for each case, so that text found afterwards comes from this command.
    tp.write_file("TARNLINK.LOG", "");
    const int got = run(text + " >>TARNLINK.LOG");
    // The -2 is a marker of this table, not a status: any positive value passes.
    if (status == -2) {
      EXPECT_GT(got, 0) << text;
    } else {
      EXPECT_EQ(got, status) << text;
    }
    EXPECT_FALSE(log().empty()) << text;
    EXPECT_FALSE(tp.exists("MESSAGES.DAT")) << text;
  }
}

TEST_F(CommandsTest, ZipBuildsTheReplyPacketInPlace) {
  fs::create_directories(tp.dir / "rep");
  tp.write_file("NODE.MSG", std::string(5000, 'm'));
  EXPECT_EQ(run("pkzip -ex \\REP\\NODE.REP NODE.MSG >>TARNLINK.LOG"), 0);
  ASSERT_TRUE(tp.exists("rep/NODE.REP"));
  std::string listing;
  int start_errno = 0;
  ChildSetup child;
  child.capture = true;
  // The -Z1 option lists bare entry names, one to a line, so the listing also shows that the
  // packet holds a single file stored without a path.
  EXPECT_EQ(run_child(
                {"unzip", "-Z1", (tp.dir / "rep/NODE.REP").string()}, child,
                [&](std::string_view piece) {
                  listing.append(piece);
                  return true;
                },
                start_errno),
            0);
  EXPECT_EQ(listing, "NODE.MSG\n");
  // Exactly one entry in the directory means that no temporary archive was left beside the packet.
  EXPECT_EQ(std::distance(fs::directory_iterator(tp.dir / "rep"), fs::directory_iterator()), 1);

  // A failed packing leaves the packet that was there.
  EXPECT_EQ(run("pkzip -ex \\REP\\NODE.REP GONE.MSG >>TARNLINK.LOG"), kAdapterNothingToPack);
  EXPECT_TRUE(tp.exists("rep/NODE.REP"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tp.dir / "rep"), fs::directory_iterator()), 1);
}

TEST_F(CommandsTest, NoShellEverReadsTheText) {
  tp.write_file("NODE.MSG", "m");
  // The statuses are ignored; what counts is that no file X appears, as it would if a shell ran
  // $(touch X).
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
  // The last character is the newline pwd prints. The directory is made canonical because pwd may
  // show a path with its links resolved.
  EXPECT_EQ(fs::path(tp.read_file("OUT.TXT").substr(0, tp.read_file("OUT.TXT").size() - 1)),
            fs::canonical(tp.dir));
  // Standard input is empty, so nothing can wait for a key.
  EXPECT_EQ(run("cat >>IN.TXT"), 0);
  EXPECT_EQ(tp.read_file("IN.TXT"), "");
  EXPECT_EQ(run("no-such-program-here x >>TARNLINK.LOG"), Commands::kCannotRun);
  EXPECT_NE(log().find("Bad command or file name: no-such-program-here"), std::string::npos);
}

TEST_F(CommandsTest, MissingArchiverCannotRun) {
  tp.write_file("A.QWK", make_zip({{"MESSAGES.DAT", "m"}}));
  tp.write_file("NODE.MSG", "m");
  // Copied into a string, since setenv may invalidate the pointer getenv returned.
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // The test directory holds no unzip or zip, so neither can be found. PATH is put back before the
  // checks, as it belongs to the whole process and later tests need it.
  setenv("PATH", tp.dir.c_str(), 1);
  const int unzipped = run("pkunzip -o A.QWK MESSAGES.DAT >>TARNLINK.LOG");
  const int zipped = run("pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(unzipped, Commands::kCannotRun);
  EXPECT_EQ(zipped, Commands::kCannotRun);
  EXPECT_NE(log().find("Bad command or file name: unzip"), std::string::npos) << log();
  EXPECT_NE(log().find("Bad command or file name: zip"), std::string::npos) << log();
  EXPECT_FALSE(tp.exists("NODE.REP"));
}

}  // namespace
}  // namespace tl
