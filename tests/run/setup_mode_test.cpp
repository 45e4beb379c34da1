#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/transcript.h"

namespace tl {
namespace {

using test::crlf_lines;

// Text after the last CR LF is not returned as a line but fails the test, because from then stops
// short of the size. For "a\r\nb\r\n" it goes 0, 3, 6 and matches the size of 6. Empty text gives
// no lines and passes.
std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(text.substr(from, end - from));
  }
  EXPECT_EQ(from, text.size()) << "every line ends with CR LF";
  return lines;
}

// A name filled with blanks to the width of a header name field.
std::string padded(const std::string& name) {
  // The name may have at most 25 characters; a longer one would make the unsigned subtraction wrap
  // round. JOHN DOE has 8 and gets 17 blanks.
  return name + std::string(25 - name.size(), ' ');
}

// The position of a line is its meaning. The first, third and fourth are the parameters, and the
// seventh, Jane Roe, is the user name that the tests expect in the setup and in the paths file.
std::string control_file(const std::string& bbs_name, const std::string& phone,
                         const std::string& sysop) {
  return crlf_lines({bbs_name, "Anytown, ST", phone, sysop, "12345,LIGHTHOUSE",
                     "12-23-2026,10:00:00", "Jane Roe", "MAIN", "0"});
}

// A new setup as it is stored when "S" is pressed at once.
std::vector<std::string> fresh_setup_lines(const std::string& host_tag,
                                           const std::string& host_sysop) {
  // The node id and node tag come from the paths file in HostSetup, the user name from the control
  // file. With no conference entered the map is index " 0 " with the single pair " 0 " and "x",
  // closed by " 999 ", which makes 23 lines in all.
  return {host_tag,
          host_sysop,
          "NODE",
          "Jane Roe",
          "My Node BBS",
          "Jane Roe",
          "This message was from",
          " 0 ",
          " 0 ",
          " 0 ",
          " 0 ",
          "x",
          " 999 ",
          " 0 ",
          " 0 ",
          " 0 ",
          " 0 ",
          " 0 ",
          " 0 ",
          " 0 ",
          "0",
          "0",
          "<Do not Modify  Use Setup Screens >  v3.4"};
}

// A directory ready for "-HOST": a paths file, a host packet, and an unzipper
// stand-in that leaves the given control file behind.
struct HostSetup {
  test::TestPlatform tp;

  // Pass an empty string for an extraction that reports success but leaves no control file.
  explicit HostSetup(const std::string& control = control_file("The Lighthouse BBS",
                                                               "1-555-123-4567", "John Doe")) {
    tp.write_file("TARNLINK.DAT", crlf_lines({"", "", "", "", "", "My Node BBS", "NODE", " 0 ",
                                              "Old User", "", "", "\\"}));
    tp.write_file("HOST.QWK", "PK packet");
    // The handler keeps this, so a HostSetup must not be copied or moved. The control text is
    // captured by value because the parameter is gone by the time the program calls the handler.
    tp.commands.handler = [this, control](const std::string&, CommandReport&) {
      if (!control.empty()) tp.write_file("CONTROL.DAT", control);
      return 0;
    };
  }
  // The keys are queued before the start, as the program reads them while it runs and nothing can
  // be typed in between.
  int run(const std::string& keys) {
    tp.keys.type(keys);
    return tp.run("-HOST");
  }
};

struct FreshCase {
  const char* name;
  std::string bbs_name;
  std::string phone;
  std::string sysop;
  std::string host_tag;
  std::string host_sysop;
};

TEST(BuildHostSetup, AFreshSetupSavedAtOnceHoldsTheControlFileValues) {
  const std::string long_name(75, 'N');
  const std::string name_65(65, 'M');
  // The tag is the BBS name, a blank and the phone without its leading "1-", cut at 70 characters:
  // a name of 65 leaves room for " 555-". The sysop is the part before the comma in upper case. If
  // it begins with "sysop" in any case, even as in "sysophia", it becomes "SYSOP @ " and the BBS
  // name, cut at 25: 8 characters and then the 17 of "THE LIGHTHOUSE BB".
  const std::vector<FreshCase> cases = {
      {"name, comma and title", "The Lighthouse BBS", "1-555-123-4567", "John Doe, Sysop",
       "The Lighthouse BBS 555-123-4567", padded("JOHN DOE")},
      {"a name that is only the title", "The Lighthouse BBS of Anytown", "1-555-123-4567", "Sysop",
       "The Lighthouse BBS of Anytown 555-123-4567", "SYSOP @ THE LIGHTHOUSE BB"},
      {"a name that begins with it, short phone", "Tiny BBS", "555-1234", "sysophia jones",
       "Tiny BBS 555-1234", padded("SYSOP @ TINY BBS")},
      {"a BBS name of 70 or more", long_name, "1-555-123-4567", "Mary Major",
       long_name.substr(0, 70), padded("MARY MAJOR")},
      {"a tag cut inside the phone", name_65, "1-555-123-4567", "Mary Major", name_65 + " 555-",
       padded("MARY MAJOR")},
  };
  for (const FreshCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostSetup h(control_file(c.bbs_name, c.phone, c.sysop));
    EXPECT_EQ(h.run("S"), kStatusDone);

    EXPECT_EQ(split_crlf(h.tp.read_file("HOST.CFG")), fresh_setup_lines(c.host_tag, c.host_sysop));
    // The paths file started with "Old User" in the ninth line, so Jane Roe there proves that
    // saving a setup rewrites this file too.
    const auto paths = split_crlf(h.tp.read_file("TARNLINK.DAT"));
    ASSERT_EQ(paths.size(), 12u);
    EXPECT_EQ(paths[5], "My Node BBS");
    EXPECT_EQ(paths[6], "NODE");
    EXPECT_EQ(paths[8], "Jane Roe") << "the packet's user name is kept";
    EXPECT_FALSE(h.tp.exists("CONTROL.DAT"));
    // Comparing the whole list also proves that the packet was opened just once.
    EXPECT_EQ(h.tp.commands.texts,
              std::vector<std::string>{"pkunzip -o HOST.qwk CONTROL.DAT >>TARNLINK.LOG"});
  }
}

TEST(BuildHostSetup, AbortLeavesNoSetupAndKeepsTheControlFile) {
  HostSetup h;
  // The literal has to be split after \x1b: A is a hexadecimal digit, so "\x1bA" would be read as
  // one longer escape. The keys add host conference 5 as node conference 12, leave the list with
  // Escape and abort with "A".
  EXPECT_EQ(h.run("3C"
                  "A5\r12\r\x1b"
                  "A"),
            kStatusDone);
  EXPECT_FALSE(h.tp.exists("HOST.CFG"));
  // Saving deletes the control file, but aborting leaves it in place.
  EXPECT_TRUE(h.tp.exists("CONTROL.DAT"));
}

TEST(BuildHostSetup, ConferencesEnteredBeforeSavingAreStored) {
  HostSetup h;
  EXPECT_EQ(h.run("C"
                  "A5\r12\r"
                  "A7\r0\r\x1b"
                  "S"),
            kStatusDone);
  // The first conference takes the place of the unset pair and the second adds two lines, so the
  // 23 lines of a fresh setup become 25. The index goes to " 1 " for two areas, and the pairs 5 to
  // 12 and 7 to 0 follow in the order typed.
  const auto lines = split_crlf(h.tp.read_file("HOST.CFG"));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 15),
            (std::vector<std::string>{" 1 ", " 5 ", "12", " 7 ", "0", " 999 "}));
}

TEST(BuildHostSetup, AnExistingSetupOpensWithoutThePacket) {
  HostSetup h;
  EXPECT_EQ(h.run("S"), kStatusDone);
  const std::string saved = h.tp.read_file("HOST.CFG");

  // A second directory without a packet: had the program tried to build a new setup instead of
  // opening the saved one, it would have failed here.
  HostSetup again;
  again.tp.write_file("HOST.CFG", saved);
  std::filesystem::remove(again.tp.dir / "HOST.QWK");
  // The lower-case "a" checks that abort works in either case. It is a hexadecimal digit as well,
  // so the split after \x1b is needed here too.
  EXPECT_EQ(again.run("3C"
                      "A5\r12\r\x1b"
                      "a"),
            kStatusDone);
  EXPECT_TRUE(again.tp.commands.texts.empty());
  EXPECT_EQ(again.tp.read_file("HOST.CFG"), saved) << "abort loses the changes";
}

// A control file left by another pair's setup is deleted before the extraction, so
// an extraction that fails builds nothing from it.
TEST(BuildHostSetup, AnOlderControlFileIsNeverTakenForTheHosts) {
  // In every spelling: one left in another case would be read in the deleted one's place.
  HostSetup failing("");
  failing.tp.write_file("CONTROL.DAT", control_file("Old BBS", "555-0000", "Old Sysop"));
  failing.tp.write_file("control.dat", control_file("Older BBS", "555-0001", "Older Sysop"));
  EXPECT_EQ(failing.run("S"), kStatusFailed);
  EXPECT_NE(failing.tp.screen_text().find("53  File Not Found]"), std::string::npos);
  EXPECT_FALSE(failing.tp.exists("HOST.CFG"));
  EXPECT_FALSE(failing.tp.exists("CONTROL.DAT"));
  EXPECT_FALSE(failing.tp.exists("control.dat"));

  // With a working extraction the same leftover must not get in the way: the stored tag and sysop
  // are those of the new control file.
  HostSetup working;
  working.tp.write_file("CONTROL.DAT", control_file("Old BBS", "555-0000", "Old Sysop"));
  EXPECT_EQ(working.run("S"), kStatusDone);
  EXPECT_EQ(split_crlf(working.tp.read_file("HOST.CFG")),
            fresh_setup_lines("The Lighthouse BBS 555-123-4567", padded("JOHN DOE")));
}

// Setup mode builds a new setup only where none exists: one that does not load is
// reported with its path, kept as it is, and the run stops.
TEST(SetupMode, ASetupThatExistsButDoesNotLoadIsKept) {
  const std::string short_setup = crlf_lines({"Tag", "SYSOP", "NODE"});
  struct Case {
    const char* label;
    std::function<void(HostSetup&)> make;
    const char* report;
  } cases[] = {
      {"ends early", [&](HostSetup& h) { h.tp.write_file("HOST.CFG", short_setup); },
       " 62 Read Past (EOF)"},
      {"cannot be read",
       [&](HostSetup& h) {
         h.tp.write_file("HOST.CFG", short_setup);
         h.tp.files.faults.push_back({test::Fault::Op::open_input, "HOST.CFG", 70});
       },
       " 70 Permission Denied"},
      {"a directory",
       [](HostSetup& h) { std::filesystem::create_directory(h.tp.dir / "host.cfg"); },
       " 75 Access error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HostSetup h;
    // Collects what is written during the whole run, so messages can be checked even if a later
    // screen has replaced them.
    test::Transcript written;
    h.tp.console.set_display(&written);
    c.make(h);
    const std::string before = h.tp.read_file("HOST.CFG");
    EXPECT_EQ(h.run("S"), kStatusFailed);
    EXPECT_TRUE(h.tp.commands.texts.empty()) << "no control file was extracted";
    EXPECT_EQ(h.tp.read_file("HOST.CFG"), before);
    const std::string cfg = h.tp.files.shown_path("HOST.CFG");
    // The path must follow directly below the error, so the two are searched for as one string.
    EXPECT_NE(written.text.find(std::string(c.report) + "\n  file: " + cfg), std::string::npos)
        << written.text;
    EXPECT_NE(written.text.find("Setup for HOST can not be read; it is kept as it is"),
              std::string::npos);
    // The closing message of the stopped run has to name the same file again.
    EXPECT_NE(written.text.find("Can not recover!\n  file: " + cfg), std::string::npos);
  }
}

TEST(BuildHostSetup, AMissingPacketShowsTheSyntaxScreen) {
  HostSetup h;
  std::filesystem::remove(h.tp.dir / "HOST.QWK");
  EXPECT_EQ(h.run("S"), kStatusFailed);
  // The packet is looked for before the unzipper is started, so no command may have been issued.
  EXPECT_TRUE(h.tp.commands.texts.empty());
  EXPECT_NE(h.tp.screen_text().find("53  File Not Found]"), std::string::npos)
      << h.tp.screen_text();
  EXPECT_FALSE(h.tp.exists("HOST.CFG"));
}

TEST(BuildHostSetup, ADoorIdThatIsNoSafeFileNameIsRefused) {
  HostSetup h;
  // A packet of that name exists, so the refusal can come from the name alone and not from a
  // missing file. The test calls tp.run itself because run() always passes "-HOST".
  h.tp.write_file("A B.QWK", "PK packet");
  EXPECT_EQ(h.tp.run("-A B"), kStatusFailed);
  EXPECT_TRUE(h.tp.commands.texts.empty()) << "the id never reaches a command line";
  EXPECT_NE(h.tp.screen_text().find("64  BAD! Filename]"), std::string::npos) << h.tp.screen_text();
}

TEST(BuildHostSetup, AMissingControlFileIsReportedAndEndsOnTheSyntaxScreen) {
  HostSetup h("");
  test::Transcript written;
  h.tp.console.set_display(&written);
  EXPECT_EQ(h.run("S"), kStatusFailed);
  h.tp.console.set_display(nullptr);
  // The transcript holds the message written on the way, while screen_text() below shows what was
  // left at the end, which must be the syntax screen with the error.
  EXPECT_NE(written.text.find("File Not Found  Can not read CONTROL.DAT check LOG file"),
            std::string::npos);
  EXPECT_NE(h.tp.screen_text().find("53  File Not Found]"), std::string::npos);
  EXPECT_FALSE(h.tp.exists("HOST.CFG"));
}

// The control file could not be unpacked: below the error, the syntax screen says
// why in the unpacker's words, as a conversion run does.
TEST(BuildHostSetup, ThePacketThatCannotBeUnpackedIsExplained) {
  HostSetup h;
  h.tp.commands.handler = nullptr;  // the real interpreter, on a packet of no format
  test::Transcript written;
  h.tp.console.set_display(&written);
  EXPECT_EQ(h.run("S"), kStatusFailed);
  h.tp.console.set_display(nullptr);
  const std::string& screen = written.text;
  const size_t error = screen.find("53  File Not Found]");
  const size_t why = screen.find("Can not unzip " + (h.tp.dir / "HOST.QWK").string() +
                                 ": pkunzip: HOST.QWK is not an archive this program reads");
  // Both positions must be known to be real before they are compared. npos is the largest value,
  // so a missing explanation would otherwise pass as standing below the error.
  ASSERT_NE(error, std::string::npos) << screen;
  EXPECT_NE(why, std::string::npos) << screen;
  EXPECT_GT(why, error) << screen;
  EXPECT_FALSE(h.tp.exists("HOST.CFG"));
}

}  // namespace
}  // namespace tl
