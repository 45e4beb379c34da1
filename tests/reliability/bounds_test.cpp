// Inputs that claim more than they hold, or hold far more than usual: the program
// ends, and what it writes stays in proportion to what it read.

#include <gtest/gtest.h>

#include "dupes/dupe_check.h"
#include "dupes/dupe_file.h"
#include "reliability.h"
#include "setup/setup_file.h"
#include "support/test_context.h"

namespace tl::reliability {
namespace {

// Each failing read is shown for a second; a run that trapped an error per claimed
// block would sleep for days on the real clock.
constexpr int kFewSleeps = 2000;

struct Claim {
  const char* what;
  std::string messages_dat;
  int64_t dupe_checking;
  int status = kStatusDamaged;  // a count the file cannot hold is damage
};

// Cases print as their names.
void PrintTo(const Claim& c, std::ostream* os) {
  *os << c.what;
}

std::vector<Claim> claims() {
  const std::string head = packet_header();
  const std::string body = body_blocks("a short body\n");
  const std::string next = message(1, "the next message\n");
  return {
      {"HugeBlockCount", head + header_block(1, "999999") + body, 0},
      {"HugeBlockCountFollowedByMore", head + header_block(1, "999999") + body + next, 0},
      {"HugeCountUnmapped", head + header_block(3000, "999999") + body, 0},
      {"HugeCountDuplicate",
       head + message(1, "dup\n") + header_block(1, "999999") + body_blocks("dup\n"), 1},
      {"NegativeBlockCount", head + header_block(1, "-99999") + body + next, 0},
      {"HalfABlock", head + header_block(1, " 3").substr(0, 64), 0, kStatusDone},
      {"OnlyPartOfThePacketHeader", head.substr(0, 50), 0, kStatusDone},
  };
}

class ClaimsMoreThanItHolds : public testing::TestWithParam<Claim> {};

TEST_P(ClaimsMoreThanItHolds, EndsWithAReplyInProportion) {
  InProcess run;
  run.messages_dat = GetParam().messages_dat;
  // One map entry for conference 1, so conference 3000 is unmapped.
  std::string setup = setup_file(GetParam().dupe_checking);
  const std::string no_map = "-1 \r\n";
  setup.replace(setup.find(no_map), no_map.size(), " 0 \r\n 1 \r\n1\r\n");
  write_bytes(run.tp.dir / "HOST.CFG", setup);

  const int status = run.run("HOST I");

  EXPECT_EQ(status, GetParam().status) << run.transcript.text;
  EXPECT_LT(run.tp.clock.sleeps, kFewSleeps);
  const std::string reply = run.file("rep/NODE.REP");
  EXPECT_EQ(reply.size() % kBlockSize, 0u);
  EXPECT_LE(reply.size(), 3 * run.messages_dat.size() + 4 * kBlockSize);
}

INSTANTIATE_TEST_SUITE_P(Each, ClaimsMoreThanItHolds, testing::ValuesIn(claims()),
                         [](const auto& info) { return std::string(info.param.what); });

// A count line far beyond the entries that follow it: the load fails at the end of
// the file without making room for the entries first.
TEST(HugeSetup, ConferenceCountBeyondTheFileFailsToLoad) {
  for (const char* count : {" 99999999 ", " 1099511627775 ", " 9223372036854775806 "}) {
    SCOPED_TRACE(count);
    test::TestContext t;
    std::string setup = setup_file();
    setup.replace(setup.find("-1 \r\n"), 5, std::string(count) + "\r\n 1 \r\n2\r\n");
    write_bytes(t.tp.dir / "HOST.CFG", setup);
    EXPECT_NE(load_setup(t.ctx, "HOST"), kNoError);
    EXPECT_LE(t.ctx.setup.conference_count(), 10);
  }
}

TEST(HugeSetup, ConversionWithSuchASetupSaysItIsDamaged) {
  InProcess run;
  std::string setup = setup_file();
  setup.replace(setup.find("-1 \r\n"), 5, " 99999999 \r\n");
  write_bytes(run.tp.dir / "HOST.CFG", setup);
  EXPECT_EQ(run.run("HOST I"), kStatusFailed);
  EXPECT_TRUE(run.transcript.shows("Damaged setup for HOST"));
}

TEST(HugeDuplicateFile, AMillionLinesFillTheTableFromTheFirst500) {
  test::TestContext t;
  std::string dup = " 0 Dupes\r\nHOST\r\n";
  for (int i = 0; i < 1000000; ++i) dup += "KEY " + std::to_string(i) + "\r\n";
  write_bytes(t.tp.dir / "HOST.DUP", dup);
  t.ctx.run.source_id = "HOST";
  load_dupe_file(t.ctx);
  EXPECT_EQ(t.ctx.dupes.slots.front(), "KEY 0");
  EXPECT_EQ(t.ctx.dupes.slots.back(), "KEY 499");
}

// Lines are read up to 64 KiB; the rest of a longer one is passed over.
TEST(HugeDuplicateFile, OneKeyOfAMegabyteLoadsItsFirst64KiB) {
  test::TestContext t;
  const std::string key(1 << 20, 'K');
  write_bytes(t.tp.dir / "HOST.DUP", " 0 Dupes\r\nHOST\r\n" + key + "\r\nNEXT\r\n");
  t.ctx.run.source_id = "HOST";
  load_dupe_file(t.ctx);
  EXPECT_EQ(t.ctx.dupes.slots[0], key.substr(0, 64 * 1024));
  EXPECT_EQ(t.ctx.dupes.slots[1], "NEXT");
}

// A megabyte on one line of the paths file: the path it makes cannot be opened, and
// the run says so instead of failing in some other way.
TEST(MegabyteLine, AsTheQwkPathEndsOnTheSyntaxScreen) {
  InProcess run;
  std::string paths = paths_file();
  paths.replace(paths.find("QWK\\"), 4, std::string(1 << 20, 'Q') + "\\");
  write_bytes(run.tp.dir / "TARNLINK.DAT", paths);
  EXPECT_EQ(run.run("HOST I"), kStatusFailed);
  EXPECT_TRUE(run.transcript.shows("Command Line Syntax"));
  EXPECT_FALSE(run.tp.exists("rep/NODE.REP"));
}

TEST(MegabyteLine, AsTheCommandLineEndsOnTheSyntaxScreen) {
  InProcess run;
  EXPECT_EQ(run.run(std::string(1 << 20, 'H') + " I"), kStatusFailed);
  EXPECT_EQ(run.run("-" + std::string(1 << 20, 'H')), kStatusFailed);
}

// A Host Tag of a megabyte goes into the origin line of every message; the reply
// must not grow by a megabyte per message, whether the message is written whole or
// split into parts (a max size of 10 splits the long ones).
TEST(MegabyteLine, AsTheHostTagKeepsTheReplyInProportion) {
  std::string long_text;
  for (int i = 0; i < 20; ++i)
    long_text += "A line of a longer message, number " + std::to_string(i) + "\n";
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "whole");
    InProcess run;
    run.messages_dat = packet_header();
    for (int i = 0; i < 50; ++i) {
      run.messages_dat += message(1, (split ? long_text : "short\n") + std::to_string(i) + "\n",
                                  "Subject", std::to_string(i) + " WRITER");
    }
    std::string setup = setup_file();
    setup.replace(0, std::string("Host Tag").size(), std::string(1 << 20, 'T'));
    setup.replace(setup.find(" 999 "), 5, " 10 ");
    write_bytes(run.tp.dir / "HOST.CFG", setup);

    EXPECT_EQ(run.run("HOST I"), kStatusDone);
    const size_t input = run.messages_dat.size() + setup.size();
    EXPECT_LE(run.file("rep/NODE.REP").size(), 2 * input)
        << "the reply is " << run.file("rep/NODE.REP").size() << " bytes for " << input
        << " bytes read";
  }
}

}  // namespace
}  // namespace tl::reliability
