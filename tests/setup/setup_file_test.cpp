/*
 * Checks the setup file of a host and node pair in both directions: the exact lines save_setup
 * writes and what load_setup makes of good, short and damaged files. The conference map sits in
 * the middle of the file with its own count line, so a wrong count shifts every option after it;
 * several tests watch those later options for that reason. The failure tests separate errors that
 * end the program, errors that only mark the run as failed, and load errors returned to the
 * caller.
 */
#include "setup/setup_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl {
namespace {

using test::crlf_lines;
using test::ending_status;

using test::Fault;
using test::TestContext;

// A pair with two entries, one of them empty; texts that test the line rules.
void fill_sample_setup(Context& ctx) {
  // The comma in the host tag and the quotes in the node tag would be split or stripped by a
  // reader that treats lines as separated fields; here each line is one value.
  ConversionSetup& s = ctx.setup;
  s.host_tag = "Tarn Valley BBS, Springfield 555-123-4567";
  s.host_sysop = "JANE ROE                 ";  // blank-filled to 25
  s.node_id = "NODE1";
  s.node_sysop = "John Doe";
  s.node_tag = "\"Node\" one";
  ctx.user_name = "JOHN DOE";
  s.forward_text = "This message was from";
  s.door_type = 3;
  s.private_mode = 1;
  s.conference_map = {{1, "3"}, {0, "x"}};
  // One line per map entry: the two lists are kept at the same length.
  s.conference_lines = {"", ""};
  s.max_size = 999;
  s.fido_setup = 2;
  s.dupe_checking = 1;
  s.dupe_conference = 12;
  s.status_save = 1;
  s.status_conference = 7;
  s.windows = 0;
}

TEST(SetupFile, SaveWritesTheLayoutLineByLine) {
  TestContext t;
  fill_sample_setup(t.ctx);
  save_setup(t.ctx, "HOST");
  EXPECT_EQ(t.ctx.error.error_code, 0);
  EXPECT_EQ(t.tp.read_file("HOST.CFG"), crlf_lines({"Tarn Valley BBS, Springfield 555-123-4567",
                                                    "JANE ROE                 ",
                                                    "NODE1",
                                                    "John Doe",
                                                    "\"Node\" one",
                                                    "JOHN DOE",
                                                    "This message was from",
                                                    " 3 ",
                                                    " 1 ",
                                                    " 1 ",  // entry count less one
                                                    " 1 ",
                                                    "3",
                                                    " 0 ",
                                                    "x",
                                                    " 999 ",
                                                    " 2 ",
                                                    " 1 ",
                                                    " 12 ",
                                                    " 1 ",
                                                    " 7 ",
                                                    " 0 ",
                                                    " 0 ",
                                                    "0",
                                                    "0",
                                                    "<Do not Modify  Use Setup Screens >  v3.4"}));
}

TEST(SetupFile, RoundTripKeepsEveryOptionAndTrailingBlanks) {
  TestContext writer;
  fill_sample_setup(writer.ctx);
  writer.ctx.setup.node_sysop = "   Leading Blanks";
  save_setup(writer.ctx, "HOST");

  // A second context is used, so a value can only match if it went through the file.
  TestContext reader;
  reader.tp.write_file("HOST.CFG", writer.tp.read_file("HOST.CFG"));
  ASSERT_EQ(load_setup(reader.ctx, "HOST"), kNoError);
  EXPECT_EQ(reader.ctx.error.error_code, 0);

  const ConversionSetup& got = reader.ctx.setup;
  const ConversionSetup& want = writer.ctx.setup;
  EXPECT_EQ(got.host_tag, want.host_tag);  // the comma does not split the line
  EXPECT_EQ(got.host_sysop, want.host_sysop);
  EXPECT_EQ(got.host_sysop.size(), 25u);
  // Leading blanks are lost on loading while trailing ones stay, which keeps the sysop name at 25
  // characters.
  EXPECT_EQ(got.node_sysop, "Leading Blanks");
  EXPECT_EQ(got.node_tag, want.node_tag);
  EXPECT_EQ(reader.ctx.user_name, "JOHN DOE");
  EXPECT_EQ(got.forward_text, want.forward_text);
  EXPECT_EQ(got.door_type, 3);
  EXPECT_EQ(got.private_mode, 1);
  ASSERT_EQ(got.conference_count(), 2);
  EXPECT_EQ(got.conference_map[0].host_conference, 1);
  EXPECT_EQ(got.conference_map[0].node_conference, "3");
  EXPECT_EQ(got.conference_map[1].node_conference, "x");
  EXPECT_EQ(got.conference_lines.size(), 2u);
  EXPECT_EQ(got.max_size, 999);
  EXPECT_EQ(got.fido_setup, 2);
  EXPECT_EQ(got.dupe_checking, 1);
  EXPECT_EQ(got.dupe_conference, 12);
  EXPECT_EQ(got.status_save, 1);
  EXPECT_EQ(got.status_conference, 7);
  EXPECT_EQ(got.windows, 0);
}

// The lines of a hand-made setup file around a given map part.
std::vector<std::string> setup_lines_with_map(const std::vector<std::string>& map_part) {
  // Nine lines come before the map, so the first line of map_part is the count.
  std::vector<std::string> lines = {"TAG", "SYSOP", "NODE1", "NS", "NT", "USER", "FWD", "0", "0"};
  lines.insert(lines.end(), map_part.begin(), map_part.end());
  // The options from the maximum size to the windows setting. The file stops there, and loading
  // succeeds without the further lines that save_setup writes.
  for (const char* value : {" 50", "1", "2", "3", "1", "4", "1"}) lines.push_back(value);
  return lines;
}

TEST(SetupFile, LoadsTheMapAsTheCountLineSays) {
  struct Case {
    const char* name;
    std::vector<std::string> map_part;
    std::vector<ConferenceEntry> entries;
  };
  // A count line of 0 means one entry, and -1 or less means none. A line without a number counts
  // as 0, so "none" gives one entry and "junk" becomes host conference 0. An empty node line is
  // stored as "x".
  const Case cases[] = {
      {"one entry", {" 0 ", " 5 ", "6"}, {{5, "6"}}},
      {"empty node line", {"0", "5", ""}, {{5, "x"}}},
      {"count -1", {"-1"}, {}},
      {"count below -1", {"-7"}, {}},
      {"lines without a number", {"none", "junk", "abc"}, {{0, "abc"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext t;
    t.tp.write_file("PAIR.CFG", crlf_lines(setup_lines_with_map(c.map_part)));
    ASSERT_EQ(load_setup(t.ctx, "PAIR"), kNoError);
    ASSERT_EQ(t.ctx.setup.conference_count(), static_cast<int64_t>(c.entries.size()));
    EXPECT_EQ(t.ctx.setup.conference_lines.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(t.ctx.setup.conference_map[i].host_conference, c.entries[i].host_conference);
      EXPECT_EQ(t.ctx.setup.conference_map[i].node_conference, c.entries[i].node_conference);
    }
    // The options after the map sit where the count says.
    EXPECT_EQ(t.ctx.setup.max_size, 50);
    EXPECT_EQ(t.ctx.setup.windows, 1);
  }
}

TEST(SetupFile, SaveAfterEmptyMapStoresCountMinusOne) {
  TestContext t;
  fill_sample_setup(t.ctx);
  size_conference_map(t.ctx.setup, 0);
  save_setup(t.ctx, "HOST");
  const std::string file = t.tp.read_file("HOST.CFG");
  // No entries give 0 - 1 = -1, and the maximum size follows at once, with no map lines between.
  EXPECT_NE(file.find("\r\n 1 \r\n-1 \r\n 999 \r\n"), std::string::npos) << file;
}

TEST(SetupFile, FileEndingAfterLineNineFailsAndKeepsWhatWasRead) {
  TestContext t;
  t.ctx.setup.conference_map = {{9, "9"}, {8, "8"}, {7, "7"}};
  t.ctx.setup.conference_lines = {"a", "b", "c"};
  t.ctx.setup.max_size = 123;
  t.ctx.setup.windows = 1;
  t.tp.write_file("HOST.CFG", crlf_lines({"TAG, CITY", "SYS", "NODE1", "NS", "NT", "USER", "FWD",
                                          " 2 ", " 3 "}));

  EXPECT_EQ(load_setup(t.ctx, "HOST"), kErrReadPastEnd);
  EXPECT_EQ(t.ctx.error.error_code, 62);
  EXPECT_EQ(t.ctx.error.error_text, "Read Past (EOF)");
  EXPECT_EQ(t.ctx.setup.host_tag, "TAG, CITY");
  EXPECT_EQ(t.ctx.setup.forward_text, "FWD");
  EXPECT_EQ(t.ctx.user_name, "USER");
  EXPECT_EQ(t.ctx.setup.door_type, 2);
  EXPECT_EQ(t.ctx.setup.private_mode, 3);
  EXPECT_EQ(t.ctx.setup.conference_count(), 3);
  EXPECT_EQ(t.ctx.setup.max_size, 123);
  EXPECT_EQ(t.ctx.setup.windows, 1);
}

TEST(SetupFile, HugeCountLineDoesNotClaimTheEntriesUpFront) {
  TestContext t;
  // The count line asks for a thousand million entries, but only nine lines follow it.
  t.tp.write_file("HOST.CFG", crlf_lines(setup_lines_with_map({" 999999999 ", "1", "2"})));
  EXPECT_EQ(load_setup(t.ctx, "HOST"), kErrReadPastEnd);
  EXPECT_EQ(t.ctx.error.error_code, 62);
  // The seven numbers after the one real entry were read as entries.
  EXPECT_LE(t.ctx.setup.conference_count(), 5);
  // The map has to grow with the lines really read; reserving by the count line would take memory
  // for all the claimed entries.
  EXPECT_LT(t.ctx.setup.conference_map.capacity(), 1000u);
}

TEST(SetupFile, MissingOrUnsafeFileFailsWithTheError) {
  struct Case {
    const char* door_id;
    int error_code;
    const char* error_text;
  };
  // Names with a path part or a blank are refused with 64, while a plain name that does not exist
  // gives 53.
  const Case cases[] = {
      {"NOSUCH", 53, "File Not Found"},
      {"..\\HOST", 64, "BAD! Filename"},
      {"HOST I", 64, "BAD! Filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.door_id);
    TestContext t;
    // A leftover error code must be replaced by the new one, and the host tag below must not
    // change when nothing could be read.
    t.ctx.error.error_code = 99;
    t.ctx.setup.host_tag = "kept";
    // A good HOST.CFG is present, so the last two cases fail because of the name given and not for
    // want of a file.
    t.tp.write_file("HOST.CFG", crlf_lines(setup_lines_with_map({"0", "1", "2"})));
    EXPECT_EQ(load_setup(t.ctx, c.door_id), c.error_code);
    EXPECT_EQ(t.ctx.error.error_code, c.error_code);
    EXPECT_EQ(t.ctx.error.error_text, c.error_text);
    EXPECT_EQ(t.ctx.setup.host_tag, "kept");
  }
}

TEST(SetupFile, SaveThatCannotCreateIsFatal) {
  TestContext t;
  fill_sample_setup(t.ctx);
  t.tp.files.faults.push_back({Fault::Op::create, "HOST.CFG", 70});
  // save_setup does not return when the file cannot be created: it ends the program, and
  // ending_status catches the status.
  EXPECT_EQ(ending_status([&] { save_setup(t.ctx, "HOST"); }), kStatusFailed);
  EXPECT_EQ(t.ctx.error.error_code, 70);
  EXPECT_FALSE(t.tp.exists("HOST.CFG"));

  TestContext unsafe;
  fill_sample_setup(unsafe.ctx);
  // A refused name is as fatal on saving as a failed create, whereas load_setup just returns the
  // error.
  EXPECT_EQ(ending_status([&] { save_setup(unsafe.ctx, "../HOST"); }), kStatusFailed);
  EXPECT_EQ(unsafe.ctx.error.error_code, 64);
}

TEST(SetupFile, FailedWriteLeavesTheOldFileAndFailsTheRun) {
  TestContext t;
  const std::string old_file = crlf_lines(setup_lines_with_map({"0", "1", "2"}));
  t.tp.write_file("HOST.CFG", old_file);
  fill_sample_setup(t.ctx);
  t.tp.files.faults.push_back({Fault::Op::write, "HOST.CFG", 57, 20});
  // A failure during writing, unlike one on creating, comes back to the caller. The failure is
  // remembered in end_status, so the run still ends as failed.
  save_setup(t.ctx, "HOST");
  EXPECT_EQ(t.ctx.error.error_code, 57);
  EXPECT_EQ(t.tp.read_file("HOST.CFG"), old_file);
  EXPECT_EQ(t.ctx.end_status, kStatusFailed);
}

TEST(SetupFile, SizeConferenceMapStartsOver) {
  ConversionSetup setup;
  setup.conference_map = {{4, "5"}};
  setup.conference_lines = {"line"};
  // Nothing of the old map is carried over: new entries have host conference 0 and an empty text,
  // not the "x" of an empty entry.
  size_conference_map(setup, 3);
  ASSERT_EQ(setup.conference_count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(setup.conference_map[i].host_conference, 0);
    EXPECT_EQ(setup.conference_map[i].node_conference, "");
    EXPECT_EQ(setup.conference_lines[i], "");
  }
  // A negative size is taken as none, which is what a count line below -1 leads to.
  size_conference_map(setup, -1);
  EXPECT_EQ(setup.conference_count(), 0);
  EXPECT_TRUE(setup.conference_lines.empty());
}

}  // namespace
}  // namespace tl
