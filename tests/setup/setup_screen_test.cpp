/*
 * Runs the whole setup screen on scripted keys and checks what it shows, what it changes and which
 * files it leaves. StoppingKeys feeds the keys and throws once they are used up, which is how a
 * test gets control back while the screen still waits. A kLook in a script copies the console at
 * that moment, so boxes that are gone by the end can be examined too. SetupScreen ties this key
 * source to a test platform and a filled setup; run() tells a program end from a screen still
 * waiting.
 */
#include "setup/setup_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

// Built with a length, as the leading zero byte would otherwise end the text.
const std::string kUp("\0H", 2);
const std::string kDelete("\0S", 2);

// Thrown when the keys are used up, so the screen can be looked at as it waits.
struct KeysUsedUp {};

// An empty key text in a script: the test looks at the screen at that point.
const std::string kLook;

class StoppingKeys : public Keys {
 public:
  explicit StoppingKeys(const Console& console) : console_(console) {}
  std::string read_key() override {
    // A look is taken when the next key is asked for, which is after everything drawn for the key
    // before it. A kLook at the end of a script is also served before the throw.
    while (!keys_.empty() && keys_.front().empty()) {
      // A full copy of the console, since the live one is drawn over as the script goes on.
      looks.push_back(console_);
      keys_.pop_front();
    }
    if (keys_.empty()) throw KeysUsedUp{};
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // Never reports an end, so running out of keys is seen only through the exception and not
  // handled as an abort.
  bool input_ended() const override { return false; }
  // Each byte is one key, except that an extended key ("\0" and its code) is one.
  void press(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      // Both kinds of text are queued whole: kLook has no bytes to split, and an extended key
      // would lose its meaning as two keys.
      if (k.empty() || k[0] == '\0') {
        keys_.push_back(k);
      } else {
        for (char c : k) keys_.push_back(std::string(1, c));
      }
    }
  }
  std::vector<Console> looks;

 private:
  const Console& console_;
  std::deque<std::string> keys_;
};

// Shares the int result of run() with the real end statuses, so it must differ from them.
constexpr int kStillWaiting = -1;

std::string without_blanks(std::string text) {
  // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0: the whole text is
  // erased.
  return text.erase(text.find_last_not_of(' ') + 1);
}

struct SetupScreen {
  test::TestPlatform tp;
  // The order of these members matters. The keys refer to tp's console, the platform to the keys
  // and the context to the platform, and members are built in the order of declaration.
  StoppingKeys keys{tp.console};
  Platform platform{tp.console, keys, tp.clock, tp.tone, tp.files, tp.commands};
  Context ctx{platform};

  SetupScreen() {
    ctx.door_id = "HOST";
    // Door type and the other step options keep their defaults, so a test that starts elsewhere
    // sets them before run().
    ConversionSetup& s = ctx.setup;
    s.host_tag = "Lighthouse BBS 555-123-4567";
    s.host_sysop = "JOHN DOE                 ";
    s.node_id = "NODE";
    s.node_sysop = "JANE ROE";
    s.node_tag = "Harbour BBS";
    s.forward_text = "Forwarded from";
    s.max_size = 999;
    s.conference_map = {{1, "3"}};
  }
  // Runs the screen on the keys: the status the program ended with, or
  // kStillWaiting when the screen (or a box on it) still waits for a key.
  int run(const std::vector<std::string>& script) {
    // The keys are added behind those still queued, and the exception leaves the screen's own
    // calls at the point where it waited.
    keys.press(script);
    try {
      return test::ending_status([&] { edit_setup(ctx, true); });
    } catch (const KeysUsedUp&) {
      return kStillWaiting;
    }
  }
  // The screen at the i-th kLook of the script; the screen now when i is -1.
  const Console& screen(int i = -1) const { return i < 0 ? tp.console : keys.looks.at(i); }
  std::string at(int row, int col, int n, int look = -1) const {
    return screen(look).text_at(row, col, n);
  }
  // The value of an option row, from column 27 to the window's inside edge.
  std::string value(int row, int look = -1) const { return without_blanks(at(row, 27, 43, look)); }
};

TEST(EditSetup, ShowsEveryOptionRowOnTheRedWindow) {
  SetupScreen s;
  s.ctx.setup.door_type = 1;
  s.ctx.setup.status_save = 1;
  s.ctx.setup.status_conference = 7;
  s.ctx.setup.dupe_checking = 2;
  s.ctx.setup.dupe_conference = 44;
  s.ctx.setup.private_mode = 2;
  s.ctx.setup.fido_setup = 3;
  s.ctx.setup.windows = 1;
  // With no keys the screen is drawn once and stops at its first read.
  ASSERT_EQ(s.run({}), kStillWaiting);

  const std::vector<std::string> rows = {
      "1) Host Tag   :Lighthouse BBS 555-123-4567",
      "2) Host SYSOP :JOHN DOE",
      "3) Door type  :Network Hostile.  Forward Outgoing Mail",
      "4) Node ID    :NODE",
      "5) Node SYSOP :JANE ROE",
      "6) Node Tag   :Harbour BBS",
      "7) Forward    :Forwarded from [Name]",
      "8) Status save:On | Post status msg in NODE cnf# 7",
      "9) Private    :PVT > PUB to HOST only",
      "0) Max size   : 999  blocks",
      "F)ido setup   :Both systems are Fidonet use fido tags",
      "D)upe Checking:Kill OutBound & Save InBound To# 44",
      "W)indows      :Off",
  };
  // Row 7 holds the first option, so row - 7 is the index; 58 columns from 12 again end at 69.
  for (int row = 7; row <= 19; ++row) {
    EXPECT_EQ(without_blanks(s.at(row, 12, 58)), rows[row - 7]) << row;
    EXPECT_EQ(s.tp.console.cell(row, 12).fg, 7);
    EXPECT_EQ(s.tp.console.cell(row, 12).bg, 4);
  }
  EXPECT_EQ(s.at(6, 25, 30), "Host=Remote BBS  Node=Your BBS");
  EXPECT_EQ(s.at(20, 25, 30), "S)ave A)bort C)onversion setup");
  EXPECT_EQ(s.tp.console.cell(6, 25).fg, 0);
  EXPECT_EQ(s.tp.console.cell(6, 25).bg, 4);
  EXPECT_EQ(s.tp.console.cell(6, 10).glyph, 0xC9);
  EXPECT_EQ(s.tp.console.cell(20, 70).glyph, 0xD9);
  EXPECT_EQ(s.at(2, 1, 14), "    TARNLINK  ") << "the full draw starts with the backdrop";
}

TEST(EditSetup, CutsLongTagsAndForwardText) {
  SetupScreen s;
  // 42 characters are the most that fit without a mark. With 43, the first 42 are shown and the
  // mark takes column 69.
  s.ctx.setup.host_tag = std::string(42, 'h');
  s.ctx.setup.node_tag = std::string(43, 'n');
  s.ctx.setup.door_type = 3;
  s.ctx.setup.forward_text = std::string(40, 'f');
  ASSERT_EQ(s.run({}), kStillWaiting);
  EXPECT_EQ(s.value(7), std::string(42, 'h'));
  EXPECT_EQ(s.value(12), std::string(42, 'n') + "\xAF");
  EXPECT_EQ(s.tp.console.cell(12, 69).glyph, 0xAF);
  // 40 letters and " [Name]" make 47 characters, of which the row shows 43.
  EXPECT_EQ(s.value(13), std::string(40, 'f') + " [N");
}

TEST(EditSetup, ForwardRowIsBlankForFriendlyDoorTypes) {
  // Types 1 and 3 are the hostile ones that show the forward text; for 0 and 2 the label is left
  // out as well.
  for (int door_type : {0, 2}) {
    SetupScreen s;
    s.ctx.setup.door_type = door_type;
    ASSERT_EQ(s.run({}), kStillWaiting);
    EXPECT_EQ(s.at(13, 11, 59), std::string(59, ' ')) << door_type;
  }
}

TEST(EditSetup, FillsAndCorrectsValuesBeforeShowingThem) {
  SetupScreen s;
  ConversionSetup& setup = s.ctx.setup;
  setup.node_id.clear();
  setup.node_tag.clear();
  setup.forward_text.clear();
  s.ctx.paths.last_node_id = "LAST";
  s.ctx.paths.last_node_tag = "Last Tag";
  // Each number from here on is just outside the range of its option.
  setup.door_type = 9;
  setup.private_mode = 4;
  setup.max_size = 9;
  setup.status_save = 2;
  setup.fido_setup = -1;
  setup.dupe_checking = 4;
  setup.windows = 2;
  ASSERT_EQ(s.run({}), kStillWaiting);

  EXPECT_EQ(setup.node_id, "LAST");
  EXPECT_EQ(setup.node_tag, "Last Tag");
  EXPECT_EQ(setup.forward_text, "This message was from");
  // The private mode and maximum size are corrected in the setup itself, not just on the screen.
  EXPECT_EQ(setup.private_mode, 0);
  EXPECT_EQ(setup.max_size, 999);
  EXPECT_EQ(s.value(9), "Network Friendly.");
  EXPECT_EQ(s.value(15), "Don't touch PVT messages");
  EXPECT_EQ(s.value(16), " 999  blocks");
  // The rows of status save, fido setup, dupe checking and windows have no text for a value they
  // do not know.
  for (int row : {14, 17, 18, 19}) EXPECT_EQ(s.value(row), "") << row;
}

TEST(EditSetup, NodeIdAndTagAreRememberedForTheNextSetup) {
  SetupScreen s;
  s.ctx.paths.last_node_id = "OLD";
  // Showing the screen is enough; no key or save is needed to remember them.
  ASSERT_EQ(s.run({}), kStillWaiting);
  EXPECT_EQ(s.ctx.paths.last_node_id, "NODE");
  EXPECT_EQ(s.ctx.paths.last_node_tag, "Harbour BBS");
}

struct CycleCase {
  const char* keys;
  // A pointer to the member lets one table drive options stored in different fields.
  int64_t ConversionSetup::*option;
  int64_t start;
  int64_t expected;
  int row;
  const char* shown;
};

TEST(EditSetup, StepKeysCycleTheirOption) {
  using S = ConversionSetup;
  // Each key adds one and goes back to 0 after the last value, 3 for most options and 1 for status
  // save and windows. The steps that open a box, status save from 0 to 1 and dupe checking from 1
  // to 2, are left out, as they would wait for an answer.
  const std::vector<CycleCase> cases = {
      {"3", &S::door_type, 0, 1, 9, "Network Hostile.  Forward Outgoing Mail"},
      {"33", &S::door_type, 0, 2, 9, "Network Friendly. Add # Orig : To Net Msgs"},
      {"333", &S::door_type, 0, 3, 9, "Network Hostile.  Add # Orig : To Net Msgs"},
      {"3333", &S::door_type, 0, 0, 9, "Network Friendly."},
      {"9", &S::private_mode, 0, 1, 15, "PVT > PUB to NODE only"},
      {"9", &S::private_mode, 1, 2, 15, "PVT > PUB to HOST only"},
      {"9", &S::private_mode, 2, 3, 15, "PVT > PUB both ways"},
      {"9", &S::private_mode, 3, 0, 15, "Don't touch PVT messages"},
      {"f", &S::fido_setup, 0, 1, 17, "Node is Fidonet use fido tags for Incoming"},
      {"F", &S::fido_setup, 1, 2, 17, "Host is Fidonet use fido tags for Outgoing"},
      {"f", &S::fido_setup, 2, 3, 17, "Both systems are Fidonet use fido tags"},
      {"F", &S::fido_setup, 3, 0, 17, "No fidonet systems in use"},
      {"w", &S::windows, 0, 1, 19, "Off"},
      {"W", &S::windows, 1, 0, 19, "On"},
      {"8", &S::status_save, 1, 0, 14, "Off"},
      {"D", &S::dupe_checking, 0, 1, 18, "Kill all Dupes"},
      {"d", &S::dupe_checking, 2, 3, 18, "OFF for Out & Save In To Conf# 44"},
      {"D", &S::dupe_checking, 3, 0, 18, "OFF (faster)"},
      // A damaged value steps back into range.
      {"8", &S::status_save, 5, 0, 14, "Off"},
      {"F", &S::fido_setup, 6, 0, 17, "No fidonet systems in use"},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.keys);
    SCOPED_TRACE(c.start);
    SetupScreen s;
    s.ctx.setup.dupe_conference = 44;
    s.ctx.setup.*c.option = c.start;
    ASSERT_EQ(s.run({c.keys}), kStillWaiting);
    EXPECT_EQ(s.ctx.setup.*c.option, c.expected);
    EXPECT_EQ(s.value(c.row), c.shown);
  }
}

TEST(EditSetup, StatusSaveAsksForItsConferenceOnlyWhenTurnedOn) {
  SetupScreen s;
  s.ctx.setup.status_conference = 7;
  // The first 8 turns the option on and asks, 12 answers, and the second 8 turns it off. If that
  // asked again, the final 3 would go into the box instead of stepping the door type.
  ASSERT_EQ(s.run({"8", kLook, "12\r", "8", "3"}), kStillWaiting);
  EXPECT_EQ(s.at(8, 7, 14, 0), "NODE conf# 7  ");
  EXPECT_EQ(s.at(9, 7, 23, 0), "conf# to save status in");
  EXPECT_EQ(s.screen(0).cell(7, 5).fg, 4) << "red frame";
  EXPECT_EQ(s.screen(0).cell(8, 7).bg, 3);
  // The cursor waits on the row below the two prompt lines.
  EXPECT_EQ(s.screen(0).row(), 10);
  EXPECT_EQ(s.screen(0).col(), 7);

  EXPECT_EQ(s.ctx.setup.status_conference, 12);
  EXPECT_EQ(s.ctx.setup.status_save, 0);
  EXPECT_EQ(s.ctx.setup.door_type, 1) << "turning it off asks nothing";
}

TEST(EditSetup, DupeCheckingAsksOnTheWayIntoTwoAndShowsTheNumberAtThree) {
  SetupScreen s;
  s.ctx.setup.dupe_checking = 1;
  s.ctx.setup.dupe_conference = 3;
  // Dupe checking goes from 1 to 2 with a question, to 3 without one, and to 0 on the last D. The
  // looks catch the box, the row at 2 and the row at 3.
  ASSERT_EQ(s.run({"D", kLook, "55\r", kLook, "D", kLook, "3", "D"}), kStillWaiting);
  EXPECT_EQ(s.at(8, 7, 14, 0), "NODE conf# 3  ");
  EXPECT_EQ(s.at(9, 7, 22, 0), "conf# to save dupes in");

  EXPECT_EQ(s.value(18, 1), "Kill OutBound & Save InBound To# 55");
  EXPECT_EQ(s.at(8, 7, 3, 1), "NOD") << "a redraw leaves the box's left part standing";
  EXPECT_EQ(s.value(18, 2), "OFF for Out & Save In To Conf# 55");

  EXPECT_EQ(s.ctx.setup.door_type, 1) << "from 2 to 3 asks nothing";
  EXPECT_EQ(s.ctx.setup.dupe_checking, 0);
  EXPECT_EQ(s.ctx.setup.dupe_conference, 55);
}

struct TextOptionCase {
  const char* key;
  std::string ConversionSetup::*option;
  // The column of the box's upper right corner, which differs with the field.
  int box_right;
  const char* typed;
  const char* stored;
};

TEST(EditSetup, TextKeysOpenTheBoxAndTakeWhatIsTyped) {
  using S = ConversionSetup;
  // Sysop names and the node ID are put in capitals, while tags and the forward text keep their
  // case. A comma becomes a full stop and a semicolon a colon. Enter alone empties the host tag
  // and sysop instead of keeping the old text.
  const std::vector<TextOptionCase> cases = {
      {"1", &S::host_tag, 75, "Far Away BBS", "Far Away BBS"},
      {"2", &S::host_sysop, 32, "the sysop", "THE SYSOP"},
      {"4", &S::node_id, 20, "mynode", "MYNODE"},
      {"5", &S::node_sysop, 32, "me, myself", "ME. MYSELF"},
      {"6", &S::node_tag, 75, "Harbour; Dock", "Harbour: Dock"},
      {"7", &S::forward_text, 75, "Sent by", "Sent by"},
      {"1", &S::host_tag, 75, "", ""},
      {"2", &S::host_sysop, 32, "", ""},
  };
  for (const TextOptionCase& c : cases) {
    SCOPED_TRACE(c.key);
    SCOPED_TRACE(c.typed);
    SetupScreen s;  // door type 0: key 7 still opens the box
    // Copied before the run, because the box shows the old text but is examined after the new one
    // is stored.
    const std::string before = s.ctx.setup.*c.option;
    ASSERT_EQ(s.run({c.key, kLook, std::string(c.typed) + "\r"}), kStillWaiting);
    const Console& box = s.screen(0);
    EXPECT_EQ(box.text_at(9, 2, 14), "Enter New data");
    EXPECT_EQ(box.text_at(10, 2, static_cast<int>(before.size())), before);
    EXPECT_EQ(box.cell(8, c.box_right).glyph, 0xB8);
    EXPECT_EQ(box.cell(8, 1).fg, 6);
    EXPECT_EQ(box.cell(9, 2).bg, 3);
    EXPECT_EQ(box.row(), 11);
    EXPECT_EQ(box.col(), 2);

    EXPECT_EQ(s.ctx.setup.*c.option, c.stored);
    EXPECT_EQ(s.at(8, 1, 9), "    TARNL") << "a full draw follows";
  }
}

TEST(EditSetup, AnEmptyNodeIdOrTagTakesTheLastOneAgain) {
  SetupScreen s;
  // The first draw remembered the ID and tag, so the emptied fields are filled from there; the
  // forward text goes back to its standard wording.
  ASSERT_EQ(s.run({"4", "\r", "6", "\r", "7", "\r"}), kStillWaiting);
  EXPECT_EQ(s.ctx.setup.node_id, "NODE");
  EXPECT_EQ(s.ctx.setup.node_tag, "Harbour BBS");
  EXPECT_EQ(s.ctx.setup.forward_text, "This message was from");
}

TEST(EditSetup, MaxSizeBelowTenBecomes999) {
  // Enter alone does not keep the 400 set below, and an answer without a number counts as 0, which
  // is under ten as well.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"\r", 999}, {"5\r", 999}, {"250\r", 250}, {"big\r", 999}};
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    SetupScreen s;
    s.ctx.setup.max_size = 400;
    ASSERT_EQ(s.run({"0", kLook, typed}), kStillWaiting);
    EXPECT_EQ(s.at(10, 2, 5, 0), " 400 ") << "the present value in its text form";
    EXPECT_EQ(s.screen(0).cell(8, 19).glyph, 0xB8);
    EXPECT_EQ(s.ctx.setup.max_size, expected);
  }
}

TEST(EditSetup, OtherKeysOnlyRedraw) {
  SetupScreen s;
  // The second byte of the Delete key is an S; read as a letter it would save and leave a HOST.CFG
  // behind.
  ASSERT_EQ(s.run({kUp, kDelete, "x", "\r", "-"}), kStillWaiting)
      << "extended keys are never read as letters";
  EXPECT_EQ(s.ctx.setup.door_type, 0);
  EXPECT_EQ(s.ctx.setup.host_tag, "Lighthouse BBS 555-123-4567");
  EXPECT_FALSE(s.tp.exists("HOST.CFG"));
}

TEST(EditSetup, ConferenceKeyOpensTheListAndComesBackToAFullDraw) {
  SetupScreen s;
  // The list has no empty entry, so A adds a second one. The Escape closes only the list: on the
  // setup screen itself it would abort and end the program.
  ASSERT_EQ(s.run({"c", kLook, "A", "2\r", "9\r", "\x1b"}), kStillWaiting);
  EXPECT_EQ(s.at(4, 9, 27, 0), "[A]dd [D]el [E]dit [Escape]");
  EXPECT_EQ(s.at(5, 8, 15, 0), "HOST# 1 NODE# 3");

  EXPECT_EQ(s.ctx.setup.conference_map.size(), 2u);
  EXPECT_EQ(s.at(4, 1, 14), "    TARNLINK  ") << "the backdrop is back over the list";
  EXPECT_EQ(s.value(7), "Lighthouse BBS 555-123-4567");
}

TEST(EditSetup, AbortLeavesWithoutSaving) {
  for (const std::string key : {"a", "A", "\x1b"}) {
    SCOPED_TRACE(key);
    SetupScreen s;
    s.tp.write_file("CONTROL.DAT", "x\r\n");
    // The 3 makes a change first, so that there is something a wrong save would have written.
    EXPECT_EQ(s.run({"3", key}), kStatusDone);
    EXPECT_FALSE(s.tp.exists("HOST.CFG"));
    EXPECT_FALSE(s.tp.exists("TARNLINK.DAT"));
    EXPECT_TRUE(s.tp.exists("CONTROL.DAT"));
  }
}

TEST(EditSetup, SaveWritesTheSetupAndPathsAndDeletesTheControlFile) {
  for (const std::string key : {"s", "S"}) {
    SCOPED_TRACE(key);
    SetupScreen s;
    s.ctx.user_name = "Jane Roe";
    s.tp.write_file("CONTROL.DAT", "x\r\n");
    // The 3 steps the door type from 0 to 1, which has to turn up in the saved file.
    EXPECT_EQ(s.run({"3", key}), kStatusDone);
    const std::string cfg = s.tp.read_file("HOST.CFG");
    EXPECT_EQ(cfg.substr(0, cfg.find("\r\n")), "Lighthouse BBS 555-123-4567");
    EXPECT_NE(cfg.find("\r\n 1 \r\n"), std::string::npos) << "door type 1";
    EXPECT_TRUE(s.tp.exists("TARNLINK.DAT"));
    EXPECT_FALSE(s.tp.exists("CONTROL.DAT"));
  }
}

TEST(EditSetup, SaveWithoutAControlFileStillEnds) {
  SetupScreen s;
  EXPECT_EQ(s.run({"S"}), kStatusDone);
  EXPECT_TRUE(s.tp.exists("HOST.CFG"));
  // Deleting the missing control file leaves its error code behind, but the run still counts as
  // done.
  EXPECT_EQ(s.ctx.error.error_code, 53);
}

TEST(EditSetup, ASetupThatCannotBeCreatedStopsBeforeThePathsFile) {
  SetupScreen s;
  s.tp.write_file("CONTROL.DAT", "x\r\n");
  s.tp.files.faults.push_back({test::Fault::Op::create, "HOST.CFG", kErrPermission});
  // The setup is saved first and a failed create ends the program there, so the paths file and the
  // control file are not touched.
  EXPECT_EQ(s.run({"S"}), kStatusFailed);
  EXPECT_FALSE(s.tp.exists("HOST.CFG"));
  EXPECT_FALSE(s.tp.exists("TARNLINK.DAT"));
  EXPECT_TRUE(s.tp.exists("CONTROL.DAT"));
}

TEST(EditSetup, APathsFileThatCannotBeReplacedEndsAsAFailure) {
  SetupScreen s;
  s.tp.write_file("TARNLINK.DAT", "old\r\n");
  s.tp.files.faults.push_back({test::Fault::Op::create, "TARNLINK.DAT", kErrPermission});
  // The setup file is already written when the paths file fails: it stays, the old paths file
  // keeps its content, and the failure shows in the end status.
  EXPECT_EQ(s.run({"S"}), kStatusFailed);
  EXPECT_TRUE(s.tp.exists("HOST.CFG"));
  EXPECT_EQ(s.tp.read_file("TARNLINK.DAT"), "old\r\n");
}

}  // namespace
}  // namespace tl
