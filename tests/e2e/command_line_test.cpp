// The real binary's answers to wrong command lines, missing files and hostile
// door ids: its words, its exit status, and nothing run or written that should not be.

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e.h"
#include "support/test_platform.h"

namespace {

namespace fs = e2e::fs;

// Every file under dir, relative to it.
std::vector<std::string> all_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(entry.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string without_blanks(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

void lay_out_host(const fs::path& dir) {
  e2e::Setup setup;
  tl::test::lay_out_run_directory(dir, e2e::paths_file(setup.node_id, setup.user_name),
                                  e2e::setup_file(setup));
}

TEST(CommandLine, MissingPacketShowsTheSyntaxScreenWithError53) {
  e2e::TempDir temp;
  lay_out_host(temp.path);
  const tl::test::BinaryResult result = tl::test::run_binary(temp.path, {"HOST", "I"});
  EXPECT_EQ(result.status, 3) << "nothing to convert";
  EXPECT_NE(result.out.find("Command Line Syntax"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("You typed >HOST I<"), std::string::npos) << result.out;
  const size_t error = result.out.find("[Error #");
  ASSERT_NE(error, std::string::npos) << result.out;
  const std::string error_line = result.out.substr(error, result.out.find('\n', error) - error);
  EXPECT_NE(error_line.find(" 53 "), std::string::npos) << error_line;
  EXPECT_NE(error_line.find("File Not Found]"), std::string::npos) << error_line;
  EXPECT_FALSE(fs::exists(temp.path / "REP" / "MYBBS.REP"));
}

TEST(CommandLine, MissingPathsFileStopsEveryModeButThePathsDialog) {
  e2e::TempDir temp;
  lay_out_host(temp.path);
  fs::remove(temp.path / "TARNLINK.DAT");
  const std::vector<std::string> before = all_files(temp.path);
  const std::string how = (fs::canonical(temp.path) / "TARNLINK.DAT").string() +
                          " not found: an empty TARNLINK.DAT serves, or run tarnlink -PATHS";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"HOST", "I"}, {"-HOST"}, {}}) {
    const tl::test::BinaryResult result = tl::test::run_binary(temp.path, args);
    EXPECT_EQ(result.status, 1) << args.size();
    // Compared without blanks and line ends: where a long line breaks is the
    // display's business.
    EXPECT_NE(without_blanks(result.out).find(without_blanks(".DAT file missing" + how)),
              std::string::npos)
        << result.out;
    EXPECT_EQ(all_files(temp.path), before) << "a run without TARNLINK.DAT wrote files";
  }
  const tl::test::BinaryResult dialog =
      tl::test::run_binary(temp.path, {"-PATHS"}, "/srv/bbs/qwk\nrep\n\n");
  EXPECT_EQ(dialog.status, 0) << dialog.out;
  EXPECT_EQ(dialog.out.find("Read Past"), std::string::npos) << dialog.out;
  EXPECT_EQ(e2e::read_bytes(temp.path / "TARNLINK.DAT"),
            "\r\n\r\n\r\n/SRV/BBS/QWK\\\r\nREP\\\r\n\r\n\r\n\r\n\r\n\r\n\r\n\\\r\n");
}

// Asked for exactly, in any case, before the paths file, the lock or the terminal:
// they answer in a directory that holds nothing and leave it so.
TEST(CommandLine, HelpAndVersionAnswerAnywhereAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {{"--help"},
       {"tarnlink HOST I", "tarnlink HOST O", "tarnlink -HOST", "tarnlink -PATHS", "TARNLINK.DAT",
        "75", "man tarnlink"}},
      {{"--HELP"}, {"tarnlink HOST I"}},
      {{"--version"}, {"tarnlink 0."}},
      {{"--Version"}, {"tarnlink 0."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    e2e::TempDir temp;
    const tl::test::BinaryResult result = tl::test::run_binary(temp.path, c.args);
    EXPECT_EQ(result.status, 0);
    for (const std::string& text : c.printed)
      EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
    EXPECT_EQ(result.out.find("\x1b"), std::string::npos);
    EXPECT_TRUE(all_files(temp.path).empty());
  }
  e2e::TempDir temp;
  const tl::test::BinaryResult version = tl::test::run_binary(temp.path, {"--version"});
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  // Anything beside them is a command line like any other.
  const tl::test::BinaryResult more = tl::test::run_binary(temp.path, {"--help", "I"});
  EXPECT_NE(more.out.find(".DAT file missing"), std::string::npos) << more.out;
}

// "-h" is setup mode for the door id H, not a request for help.
TEST(CommandLine, DashHIsSetupModeForDoorIdH) {
  e2e::TempDir temp;
  lay_out_host(temp.path);
  const tl::test::BinaryResult result = tl::test::run_binary(temp.path, {"-h"});
  EXPECT_NE(result.out.find("You typed >-H<"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Usage"), std::string::npos) << result.out;
}

TEST(CommandLine, WrongCommandLinesEndWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string typed;
  };
  const Case cases[] = {
      {{}, "You typed ><"},
      {{"HOST", "X"}, "You typed >HOST X<"},
      {{"HOST"}, "You typed >HOST<"},
      {{"host", "i", "o"}, "You typed >HOST I O<"},
  };
  for (const Case& c : cases) {
    e2e::TempDir temp;
    lay_out_host(temp.path);
    const tl::test::BinaryResult result = tl::test::run_binary(temp.path, c.args);
    EXPECT_EQ(result.status, 2) << c.typed << "\n" << result.out;
    EXPECT_NE(result.out.find("Command Line Syntax"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(c.typed), std::string::npos) << result.out;
  }
}

TEST(CommandLine, NoSetupForTheDoorIdIsAFatalStop) {
  e2e::TempDir temp;
  lay_out_host(temp.path);
  const tl::test::BinaryResult result = tl::test::run_binary(temp.path, {"OTHER", "I"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("No setup found for OTHER"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ERROR code#"), std::string::npos) << result.out;
}

// A door id is taken as UTF-8 into code page 437, as typed keys are: "hé" names the
// setup the setup screens save for it. A character the code page lacks, or bytes that
// are no UTF-8, make it a bad id (64), and nothing is written.
TEST(CommandLine, DoorIdsPastAsciiAreTakenAsCodePage437) {
  e2e::TempDir temp;
  lay_out_host(temp.path);
  e2e::write_bytes(temp.path / "H\x82.CFG", e2e::setup_file(e2e::Setup{}));
  const tl::test::BinaryResult found = tl::test::run_binary(temp.path, {"h\xC3\xA9", "I"});
  EXPECT_EQ(found.status, 3) << "no packet for the setup found: " << found.out;
  EXPECT_NE(found.out.find("You typed >H\xC3\xA9 I<"), std::string::npos) << found.out;

  const std::vector<std::string> before = all_files(temp.path);
  const std::vector<std::string> bad[] = {
      {"h\xE2\x82\xAC", "I"}, {"h\xE9", "I"}, {"-h\xE2\x82\xAC"}, {"-h\xE9"}};
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(args[0]);
    const tl::test::BinaryResult result = tl::test::run_binary(temp.path, args, "\x1b");
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("64 BAD! Filename"), std::string::npos) << result.out;
    EXPECT_EQ(all_files(temp.path), before);
  }
}

std::string upper_az(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Door ids that a shell would read as commands, redirections or paths. Where the
// id can name a file, it has a setup and a packet of its own, so the run gets as
// far as the archivers with the id inside their command texts.
TEST(CommandLine, HostileDoorIdsRunNothingAndWriteNothingOutside) {
  struct Case {
    std::vector<std::string> args;
    std::string files_for;  // the id to make a setup and a packet for, or ""
  };
  const Case cases[] = {
      {{"HOST;TOUCH>PWNED", "I"}, "HOST;TOUCH>PWNED"},
      {{"HOST`TOUCH>PWNED`", "I"}, "HOST`TOUCH>PWNED`"},
      {{"$(TOUCH>PWNED)", "I"}, "$(TOUCH>PWNED)"},
      {{"HOST&&TOUCH>PWNED", "O"}, "HOST&&TOUCH>PWNED"},
      {{"-HOST;TOUCH>PWNED"}, "HOST;TOUCH>PWNED"},
      {{"-HOST;touch X"}, ""},
      {{"..\\PWNED", "I"}, ""},
      {{"-..\\PWNED"}, ""},
      {{"-../PWNED"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    e2e::TempDir temp;
    const fs::path dir = temp.path / "run";
    lay_out_host(dir);
    if (!c.files_for.empty()) {
      // Setup mode without a setup goes on to extract the control file.
      if (!c.args[0].starts_with("-"))
        e2e::write_bytes(dir / (c.files_for + ".CFG"), e2e::setup_file(e2e::Setup{}));
      // On an output run the packet read is the node's.
      const std::string packet = c.args.size() > 1 && c.args[1] == "O" ? "MYBBS" : c.files_for;
      ASSERT_EQ(
          e2e::run_tool(dir, {MKQWK_BINARY, "generate", (dir / "QWK" / (packet + ".QWK")).string(),
                              "--messages", "3", "--seed", "1"})
              .status,
          0);
    }
    const std::vector<std::string> before = all_files(temp.path);
    // Escapes leave a setup screen, should one open.
    const tl::test::BinaryResult result = tl::test::run_binary(dir, c.args, "\x1b\x1b\x1b");
    EXPECT_LT(result.status, 128) << result.out << result.err;
    for (const std::string& name : all_files(temp.path)) {
      if (std::find(before.begin(), before.end(), name) != before.end()) continue;
      // An output run's packet is named after the door id, whatever it holds.
      if (upper_az(name) == "RUN/REP/" + c.files_for + ".REP") continue;
      EXPECT_TRUE(name.starts_with("run/")) << "made " << name << " outside the run directory";
      EXPECT_EQ(upper_az(name).find("PWNED"), std::string::npos) << "made " << name;
      EXPECT_NE(upper_az(name), "RUN/X") << "ran touch";
    }
  }
}

}  // namespace
