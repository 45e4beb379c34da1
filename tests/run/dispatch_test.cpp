/*
 * Drives the start of the program in process, from the raw command line to the status the run ends
 * with, and checks what was settled on the way. Installation puts a paths file and two setups in a
 * test directory, start() runs one command line there, and the tests then read the context, the
 * screen and the files. The order they pin is upper-case tail, door id, setup, area warning,
 * direction. The Roles tests call settle_roles directly on a bare context. Cases that start the
 * program build a fresh Installation, because a run changes its context and may change its files.
 */
#include "run/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "run/startup.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/transcript.h"

namespace tl {
namespace {

using test::crlf_lines;

using test::TestContext;

// The tag and node id here differ from those in setup_file, so a test that finds NODE1 in the
// context knows it came from the loaded setup and not from this file.
const std::vector<std::string> kPathsFile = {"",         "",    "",         "", "", "LAST TAG",
                                             "LASTNODE", " 0 ", "JOHN DOE", "", "", "\\"};

// A setup for door id HOST with node id NODE1 and the given map part.
std::string setup_file(const std::vector<std::string>& map_part) {
  // The map part that follows these nine lines starts with the highest area index, counted from
  // zero, then gives a host and a node number per area. So " 1 ", " 1 ", "1", " 2 ", "2" is two
  // areas, and " 0 ", " 1 ", "1" is one. Keep the index in step with the pairs.
  std::vector<std::string> lines = {
      "Host BBS", "JANE ROE", "NODE1", "John Doe", "Node BBS", "JOHN DOE", "This message was from",
      " 0 ",      " 0 "};
  lines.insert(lines.end(), map_part.begin(), map_part.end());
  for (const char* value : {" 999 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", "0", "0"}) {
    lines.push_back(value);
  }
  return crlf_lines(lines);
}

// HOST has two areas and HOST1 has one, which is what the area warning depends on. The console is
// given the address of screen, so an Installation must stay where it was built.
struct Installation {
  Installation() {
    t.tp.console.set_display(&screen);
    t.tp.write_file("TARNLINK.DAT", crlf_lines(kPathsFile));
    t.tp.write_file("HOST.CFG", setup_file({" 1 ", " 1 ", "1", " 2 ", "2"}));
    t.tp.write_file("HOST1.CFG", setup_file({" 0 ", " 1 ", "1"}));
  }
  int start(const std::string& command_line) {
    return test::ending_status([&] { start_program(t.ctx, command_line); });
  }
  TestContext t;
  test::Transcript screen;
};

TEST(CommandTail, IsTakenAsTheProgramReadsIt) {
  struct Case {
    std::string line;
    std::string tail;
  };
  // Leading blanks go but trailing ones stay, and a carriage return or a NUL ends the tail.
  // Letters outside ASCII keep their bytes. The NUL case passes its length, since a plain literal
  // would already stop at "ab".
  const Case cases[] = {
      {"host i", "HOST I"}, {"    HOST I", "HOST I"},         {"HOST I  ", "HOST I  "},
      {"Host\rI", "HOST"},  {std::string("ab\0cd", 5), "AB"}, {"\x84zz-\xE4", "\x84ZZ-\xE4"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_command_tail(c.line), c.tail) << c.line;
  }
}

TEST(Dispatch, ConversionTailsSplitIntoDoorIdAndDirection) {
  struct Case {
    const char* line;
    int status;
    const char* direction;  // settled for this run; empty when the syntax screen came
  };
  // There is no host packet in the directory, so a well-formed line gets as far as kStatusNoPacket
  // with its direction settled, while a malformed one stops at kStatusSyntax with none.
  const Case cases[] = {
      {"host i", kStatusNoPacket, "I"},  // no packet: syntax screen with the error
      {"     HOST I", kStatusNoPacket, "I"}, {"HOST   I", kStatusNoPacket, "I"},
      {"HOST O", kStatusNoPacket, "O"},      {"HOST I O", kStatusSyntax, ""},
      {"HOST", kStatusSyntax, ""},           {"HOST X", kStatusSyntax, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Installation in;
    EXPECT_EQ(in.start(c.line), c.status);
    EXPECT_EQ(in.t.ctx.door_id, "HOST");
    EXPECT_EQ(in.t.ctx.setup.node_id, "NODE1");  // the setup was loaded first
    EXPECT_EQ(direction_letter(in.t.ctx.run.direction), c.direction);
    EXPECT_EQ(in.screen.text.find("No setup found"), std::string::npos);
    EXPECT_EQ(in.screen.text.find("Only 1 Area"), std::string::npos);
    if (c.status == kStatusSyntax) {
      EXPECT_EQ(in.t.tp.row_text(1).substr(0, 21), " Command Line Syntax ");
      // The screen quotes the tail as the program took it, so "HOST X" must appear as ">HOST X<".
      EXPECT_NE(in.t.tp.row_text(16).find(std::string(">") + make_command_tail(c.line) + "<"),
                std::string::npos);
      // A plain syntax mistake has no error behind it, so no error number may stand beside the
      // quoted tail.
      EXPECT_EQ(in.t.tp.row_text(16).find("[Error #"), std::string::npos);
    }
  }
}

TEST(Dispatch, DoorIdWithoutSetupStopsBeforeTheDirectionCounts) {
  struct Case {
    const char* line;
    const char* shown;
    int error_code;
  };
  // The door id runs to the first blank, so "HOST;touch X I" looks for a setup of HOST;TOUCH. A
  // name with a path in it gives 64 where a merely absent setup gives 53. An error_code of 0 means
  // that the code is not compared.
  const Case cases[] = {
      {"NOSUCH I", "No setup found for NOSUCH\n", 53},
      {"nosuch x y", "No setup found for NOSUCH\n", 53},
      {"..\\HOST I", "No setup found for ..\\HOST\n", 64},
      {"HOST;touch X I", "No setup found for HOST;TOUCH\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Installation in;
    EXPECT_EQ(in.start(c.line), kStatusFailed);
    EXPECT_NE(in.screen.text.find(c.shown), std::string::npos) << in.screen.text;
    if (c.error_code != 0) {
      EXPECT_EQ(in.t.ctx.error.error_code, c.error_code);
    }
    // Even a valid "I" must not be settled yet, because the missing setup ends the run first.
    EXPECT_EQ(in.t.ctx.run.direction, Direction::unsettled);
    // A shell given the door id as text could have run the part after the semicolon, which would
    // show as a new file with one of these names.
    for (const auto& entry : std::filesystem::directory_iterator(in.t.tp.dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find("TOUCH") == std::string::npos && name != "X" && name != "I") << name;
    }
  }
}

// A setup that exists but does not load is named for what is wrong with it: one the
// program may not read, or no file at all, is not damaged. It is kept either way.
TEST(Dispatch, ASetupThatDoesNotLoadIsNamedForWhatIsWrong) {
  const std::string short_setup = crlf_lines({"Tag", "SYSOP", "NODE"});
  const std::string unreadable = "Setup for HOST can not be read; it is kept as it is\n";
  struct Case {
    const char* label;
    std::function<void(Installation&)> make;
    std::string shown;
  } cases[] = {
      {"ends early", [&](Installation& in) { in.t.tp.write_file("HOST.CFG", short_setup); },
       "Damaged setup for HOST\n"},
      {"may not be read",
       [](Installation& in) {
         // The file stays intact on disk; opening it for input is made to fail with error 70
         // instead, so the test does not depend on the user's permissions.
         in.t.tp.files.faults.push_back({test::Fault::Op::open_input, "HOST.CFG", 70});
       },
       unreadable},
      {"a directory",
       [](Installation& in) {
         // The valid setup has to go first, or it would be found and loaded. The directory is in
         // lower case, so the lookup must also notice a name in another spelling.
         std::filesystem::remove(in.t.tp.dir / "HOST.CFG");
         std::filesystem::create_directory(in.t.tp.dir / "host.cfg");
       },
       unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Installation in;
    c.make(in);
    // Stays empty when there is no HOST.CFG in this spelling, as in the directory case, and then
    // no bytes are compared after the run.
    const std::string before =
        std::filesystem::exists(in.t.tp.dir / "HOST.CFG") ? in.t.tp.read_file("HOST.CFG") : "";
    EXPECT_EQ(in.start("HOST I"), kStatusFailed);
    EXPECT_NE(in.screen.text.find(c.shown), std::string::npos) << in.screen.text;
    if (!before.empty()) {
      EXPECT_EQ(in.t.tp.read_file("HOST.CFG"), before);
    }
  }
}

TEST(Dispatch, SetupWithOneAreaWarnsForOneSecondAndGoesOn) {
  // The direction X is wrong on purpose: both runs get past the area check and end on the syntax
  // screen, so reaching kStatusSyntax shows that the warning did not stop the run.
  for (const char* door_id : {"HOST1", "HOST"}) {
    SCOPED_TRACE(door_id);
    Installation in;
    const double start = in.t.tp.clock.clock_of_day();
    EXPECT_EQ(in.start(std::string(door_id) + " X"), kStatusSyntax);
    const bool one_area = std::string(door_id) == "HOST1";
    const double waited = in.t.tp.clock.clock_of_day() - start;
    const bool warned =
        in.screen.text.find("\nCheck Conversion setup! Only 1 Area is set\n") != std::string::npos;
    EXPECT_EQ(warned, one_area) << in.screen.text;
    if (one_area) {
      // The upper bound catches a second wait, and the 0.5 below catches a wait without a warning.
      EXPECT_GE(waited, 1.0);
      EXPECT_LT(waited, 1.2);
    } else {
      EXPECT_LT(waited, 0.5);
    }
  }
}

TEST(Dispatch, LeadingMinusSelectsSetupOrPathsDialog) {
  struct Case {
    const char* line;
    int status;
    const char* door_id;  // setup mode; empty for the paths dialog
  };
  // After the minus the whole rest is the door id, blanks included, so "-HOST I" does not mean
  // HOST inbound. A tail that begins with PATHS opens the paths dialog whatever follows, but
  // "-PATH" is one letter short and counts as a door id.
  const Case cases[] = {
      {"-HOST", kStatusDone, "HOST"},  // loaded and shown; input ends: left unsaved
      {"-HOST I", kStatusFailed, "HOST I"},
      {"-PATH", kStatusFailed, "PATH"},  // no setup and no host packet
      {"-PATHS", kStatusDone, ""},
      {"-pathsx", kStatusDone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Installation in;
    const bool dialog = std::string(c.door_id).empty();
    // Three more returns follow the typed path to take the dialog to its end. The path is stored
    // in upper case with a closing backslash, so c:\q becomes C:\Q\.
    if (dialog) in.t.tp.keys.type("c:\\q\r\r\r");
    EXPECT_EQ(in.start(c.line), c.status);
    EXPECT_EQ(in.t.ctx.door_id, c.door_id);
    const std::string paths = in.t.tp.read_file("TARNLINK.DAT");
    EXPECT_EQ(paths.find("\r\nC:\\Q\\\r\n") != std::string::npos, dialog) << paths;
    if (std::string(c.door_id) == "HOST") {
      EXPECT_EQ(in.t.ctx.setup.host_tag, "Host BBS");
      EXPECT_EQ(in.t.tp.read_file("HOST.CFG"), setup_file({" 1 ", " 1 ", "1", " 2 ", "2"}));
    }
  }
}

TEST(Dispatch, EmptyTailShowsTheSyntaxScreen) {
  for (const char* line : {"", "    "}) {
    Installation in;
    EXPECT_EQ(in.start(line), kStatusSyntax);
    EXPECT_EQ(in.t.tp.row_text(1).substr(0, 21), " Command Line Syntax ");
    EXPECT_EQ(in.t.tp.row_text(16).substr(0, 16), "  You typed ><  ");
  }
}

TEST(Roles, SettleFromTheSetupByDirection) {
  struct Case {
    const char* direction;
    int64_t door_type;
    int64_t dupe_checking;
    const char* source_id;
    const char* target_id;
    const char* origin_tag;
    const char* sysop_name;
    int64_t effective_door_type;
    int64_t run_dupe_checking;
  };
  // Inbound, the door id is the source and the host's tag and sysop are used; outbound, the node's
  // are. Inbound door type 2 is kept while 1 and 3 become 0; outbound 1 and 3 are kept. Outbound
  // dupe checking of 2 becomes 1 for the run, and 0 stays 0.
  const Case cases[] = {
      {"I", 2, 2, "HOST", "NODE1", "Host tag", "HOST SYSOP", 2, 2},
      {"I", 3, 3, "HOST", "NODE1", "Host tag", "HOST SYSOP", 0, 3},
      {"I", 1, 0, "HOST", "NODE1", "Host tag", "HOST SYSOP", 0, 0},
      {"O", 3, 2, "NODE1", "HOST", "Node tag", "NODE SYSOP", 3, 1},
      {"O", 1, 0, "NODE1", "HOST", "Node tag", "NODE SYSOP", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " door type " + std::to_string(c.door_type));
    TestContext t;
    t.ctx.door_id = "HOST";
    ConversionSetup& s = t.ctx.setup;
    s.node_id = "NODE1";
    s.host_tag = "Host tag";
    s.node_tag = "Node tag";
    s.host_sysop = "HOST SYSOP";
    s.node_sysop = "NODE SYSOP";
    s.door_type = c.door_type;
    s.dupe_checking = c.dupe_checking;
    ASSERT_TRUE(settle_roles(t.ctx, c.direction));
    const RunState& run = t.ctx.run;
    EXPECT_EQ(direction_letter(run.direction), c.direction);
    EXPECT_EQ(run.source_id, c.source_id);
    EXPECT_EQ(run.target_id, c.target_id);
    EXPECT_EQ(run.origin_tag, c.origin_tag);
    EXPECT_EQ(run.sysop_name, c.sysop_name);
    EXPECT_EQ(run.effective_door_type, c.effective_door_type);
    EXPECT_EQ(run.dupe_checking, c.run_dupe_checking);
    EXPECT_EQ(s.dupe_checking, c.dupe_checking);  // the setup itself is not changed
  }
  TestContext t;
  // This context has no node id, which would end the run for a valid direction. Getting false back
  // shows that the direction is tested first. Lower-case "i" is refused because the tail is
  // already in upper case by the time it is split.
  for (const char* direction : {"", "IO", "i", "X"}) {
    EXPECT_FALSE(settle_roles(t.ctx, direction)) << direction;
  }
}

TEST(Roles, UnsafeNodeIdStopsTheRun) {
  TestContext t;
  t.ctx.door_id = "HOST";
  t.ctx.setup.node_id = "../NODE";
  EXPECT_EQ(test::ending_status([&] { settle_roles(t.ctx, "O"); }), kStatusFailed);
  EXPECT_EQ(t.ctx.error.error_code, 64);
  EXPECT_EQ(t.ctx.error.error_text, "BAD! Filename");
}

// An empty Node ID is named as what it is, with the setup's file and how to set it.
TEST(Roles, EmptyNodeIdSaysHowToSetIt) {
  // The node id is the target inbound and the source outbound, so both ways must catch an empty
  // one.
  for (const char* direction : {"I", "O"}) {
    SCOPED_TRACE(direction);
    TestContext t;
    test::Transcript screen;
    t.tp.console.set_display(&screen);
    t.ctx.door_id = "HOST";
    EXPECT_EQ(test::ending_status([&] { settle_roles(t.ctx, direction); }), kStatusFailed);
    EXPECT_EQ(t.ctx.error.error_code, 64);
    for (const std::string& line :
         {std::string("The setup of HOST has no Node ID: run tarnlink -HOST, press 4, type the "
                      "Node ID and save with S\n"),
          "  file: " + (std::filesystem::canonical(t.tp.dir) / "HOST.CFG").string() + "\n"}) {
      EXPECT_NE(screen.text.find(line), std::string::npos) << screen.text;
    }
  }
}

}  // namespace
}  // namespace tl
