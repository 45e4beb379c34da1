// Conversion runs of the real binary on generated packets, checked byte for byte
// against the model worked out from the packet's own message file.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "e2e.h"
#include "support/test_platform.h"

namespace {

using e2e::Setup;

using e2e::RunDir;

// Compares header by header first, so a mismatch names the message it is in.
void expect_same_reply(const std::string& actual, const e2e::Model& model) {
  ASSERT_EQ(actual.substr(0, 128), model.msg.substr(0, 128)) << "reply id block";
  size_t at = 128;
  for (size_t n = 0; n < model.written_index.size(); ++n) {
    ASSERT_LE(at + 128, actual.size()) << "the reply ends before message " << n + 1;
    const std::string expected_header = model.msg.substr(at, 128);
    ASSERT_EQ(actual.substr(at, 128), expected_header)
        << "header of written message " << n + 1 << " (packet message "
        << model.written_index[n] + 1 << ")";
    const size_t blocks = static_cast<size_t>(e2e::lenient_number(expected_header.substr(116, 6)));
    const size_t body = 128 * (blocks - 1);
    ASSERT_EQ(actual.substr(at + 128, body), model.msg.substr(at + 128, body))
        << "body of written message " << n + 1 << " (packet message " << model.written_index[n] + 1
        << ")";
    at += 128 * blocks;
  }
  EXPECT_EQ(actual.size(), model.msg.size());
}

// Conferences 0, 1, 2 and 300 are mapped (300 crosses into the high byte on the
// node side too); 7 is not, so its messages must be read past.
tl::ConferenceMap demo_map() {
  return {{0, "100"}, {1, "101"}, {2, "102"}, {300, "556"}, {7, "x"}};
}

TEST(Conversion, InputRunWritesEveryMappedMessageByteForByte) {
  RunDir run;
  run.setup.conference_map = demo_map();
  run.lay_out();
  // Header-only records (block count 1), NUL bytes inside bodies and NUL-filled
  // last blocks, origin lines, "RE: "/"(R)" subjects and SYSOP names all occur.
  const std::string dat =
      run.generate("HOST", {"--messages", "400", "--seed", "1994", "--min-blocks", "1",
                            "--max-blocks", "14", "--conferences", "0,1,2,7,300", "--nuls"});
  ASSERT_FALSE(dat.empty());

  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;

  const e2e::Model model = e2e::expected_reply(dat, run.setup, 'I', "MYBBS");
  ASSERT_GT(model.written, 200);
  ASSERT_LT(model.written, 400);
  const std::optional<std::string> msg = run.reply("MYBBS.REP", "MYBBS.MSG");
  ASSERT_TRUE(msg.has_value()) << "no MYBBS.REP holding MYBBS.MSG\n" << result.out;
  expect_same_reply(*msg, model);

  // The run leaves nothing behind but its log; the packet is unchanged.
  EXPECT_EQ(e2e::zip_member(run.dir() / "QWK" / "HOST.QWK", "MESSAGES.DAT"), dat);
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "MESSAGES.DAT"));
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "MYBBS.MSG"));
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "WORK" / "TARNLINK.BUF"));
  EXPECT_TRUE(e2e::fs::exists(run.dir() / "TARNLINK.LOG"));
}

TEST(Conversion, OutputRunReadsTheNodePacketAndNamesHostRep) {
  RunDir run;
  run.setup.conference_map = demo_map();
  run.lay_out();
  // The node's packet carries node conference numbers.
  const std::string dat = run.generate(
      "MYBBS", {"--messages", "60", "--seed", "7", "--conferences", "100,101,102,556,7"});

  const tl::test::BinaryResult result = run.run({"HOST", "O"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;

  EXPECT_FALSE(e2e::fs::exists(run.dir() / "REP" / "MYBBS.REP"));
  ASSERT_TRUE(e2e::fs::exists(run.dir() / "REP" / "HOST.REP")) << result.out;
  EXPECT_EQ(e2e::zip_members(run.dir() / "REP" / "HOST.REP"), std::vector<std::string>{"HOST.MSG"});
  const std::optional<std::string> msg = run.reply("HOST.REP", "HOST.MSG");
  ASSERT_TRUE(msg.has_value());
  const e2e::Model model = e2e::expected_reply(dat, run.setup, 'O', "HOST");
  ASSERT_GT(model.written, 30);
  expect_same_reply(*msg, model);
}

TEST(Conversion, SecondRunDropsWhatTheDuplicateFileHasSeen) {
  RunDir run;
  run.setup.conference_map = demo_map();
  run.setup.dupe_checking = 1;
  run.lay_out();
  const std::vector<std::string> shape{"--seed",       "31", "--min-blocks",  "2",
                                       "--max-blocks", "5",  "--conferences", "0,1,2,7"};
  // The first 25 messages of a seed are the same whatever the count, so the
  // second packet repeats the first one's messages and adds 25 new ones.
  std::vector<std::string> first{"--messages", "25"};
  first.insert(first.end(), shape.begin(), shape.end());
  run.generate("HOST", first);
  const tl::test::BinaryResult first_run = run.run({"HOST", "I"});
  ASSERT_EQ(first_run.status, 0) << first_run.out << first_run.err;
  ASSERT_TRUE(e2e::fs::exists(run.dir() / "HOST.DUP"));

  std::vector<std::string> second{"--messages", "50"};
  second.insert(second.end(), shape.begin(), shape.end());
  const std::string dat = run.generate("HOST", second);
  const tl::test::BinaryResult second_run = run.run({"HOST", "I"});
  ASSERT_EQ(second_run.status, 0) << second_run.out << second_run.err;

  std::set<int> seen;
  for (int i = 0; i < 25; ++i) seen.insert(i);
  const e2e::Model model = e2e::expected_reply(dat, run.setup, 'I', "MYBBS", seen);
  const int64_t dropped = e2e::expected_reply(dat, run.setup, 'I', "MYBBS").written - model.written;
  ASSERT_GT(dropped, 10);
  const std::optional<std::string> msg = run.reply("MYBBS.REP", "MYBBS.MSG");
  ASSERT_TRUE(msg.has_value()) << second_run.out;
  expect_same_reply(*msg, model);

  // The saved file counts the drops and now holds the keys of both packets.
  const std::string dup = e2e::read_bytes(run.dir() / "HOST.DUP");
  EXPECT_TRUE(dup.starts_with(e2e::text_form(dropped) + " Dupes\r\nHOST\r\n")) << dup.substr(0, 40);
  size_t lines = 0, keys = 0;
  for (size_t at = 0, next; at < dup.size(); at = next + 2, ++lines) {
    next = dup.find("\r\n", at);
    ASSERT_NE(next, std::string::npos) << "a line without CR LF";
    if (lines >= 2 && next > at) ++keys;
  }
  EXPECT_EQ(lines, 502u);
  EXPECT_EQ(static_cast<int64_t>(keys), model.tested);
}

// With the message window on, a run without a terminal prints each message as one
// digest line and none of the window's rows.
TEST(Conversion, WindowRunPrintsOneDigestLineAMessageOnTheStream) {
  RunDir run;
  run.setup.conference_map = demo_map();
  run.setup.windows = 0;
  run.lay_out();
  const std::string dat =
      run.generate("HOST", {"--messages", "40", "--seed", "5", "--conferences", "0,1,2,7"});
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  const e2e::Model model = e2e::expected_reply(dat, run.setup, 'I', "MYBBS");
  ASSERT_GT(model.written, 20);
  int64_t written = 0;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("From :"), std::string::npos) << "a window row: " << line;
    EXPECT_EQ(line.find("Size :"), std::string::npos) << "a window row: " << line;
    if (!line.starts_with("Mes# ")) continue;
    EXPECT_NE(line.find(" Conf 10"), std::string::npos) << line;  // the mapped conference
    EXPECT_NE(line.find(" From "), std::string::npos) << line;
    if (line.ends_with(" written")) ++written;
  }
  EXPECT_EQ(written, model.written);
}

// Other BBS software writes the message number right-justified ("      7"), and the
// status message has none: each digest line still starts "Mes# <number> Conf ", so a
// script reading the log splits every line the same way.
TEST(Conversion, DigestLinesSplitAlikeWhateverTheNumberFieldHolds) {
  RunDir run;
  run.setup.windows = 0;
  run.setup.status_save = 1;
  run.lay_out();
  const e2e::fs::path dat_path = run.dir() / "MESSAGES.DAT";
  ASSERT_EQ(e2e::run_tool(run.dir(), {MKQWK_BINARY, "generate", dat_path.string(), "--messages",
                                      "12", "--seed", "9", "--dat-only"})
                .status,
            0);
  std::string dat = e2e::read_bytes(dat_path);
  e2e::fs::remove(dat_path);
  for (size_t at = 128; at + 128 <= dat.size();) {
    const std::string number = std::to_string(e2e::lenient_number(dat.substr(at + 1, 7)));
    dat.replace(at + 1, 7, std::string(7 - number.size(), ' ') + number);
    at += 128 *
          static_cast<size_t>(std::max<int64_t>(1, e2e::lenient_number(dat.substr(at + 116, 6))));
  }
  const std::optional<std::string> packet =
      tl::test::zip_made_by_tool(run.dir(), {{"MESSAGES.DAT", dat}}, "deflate");
  if (!packet) GTEST_SKIP() << "Info-ZIP zip is not on PATH to pack the packet";
  e2e::write_bytes(run.dir() / "QWK" / "HOST.QWK", *packet);

  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const e2e::Model model = e2e::expected_reply(dat, run.setup, 'I', "MYBBS");
  static const std::regex kDigest(
      "Mes# [0-9]+ Conf [0-9]+ From [^ ].* To [^ ].* Subj [^ ].* written");
  int64_t digests = 0;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Mes#")) continue;
    ++digests;
    EXPECT_TRUE(std::regex_match(line, kDigest)) << line;
  }
  EXPECT_EQ(digests, model.written + 1) << "one line a message, the status message's too";
  EXPECT_TRUE(e2e::printed_line(result.out,
                                "Mes# 0 Conf 0 From TARNLINK # To DALE WHITCOMB Subj "
                                "Network Import Status written"))
      << result.out;
}

// A packet that Info-ZIP zip packed with bzip2 is read in-process; the reply packet
// made in-process reads back whole in unzip, Python's zipfile and bsdtar alike.
TEST(Conversion, OldMethodPacketConvertsAndTheReplyReadsInEveryReader) {
  RunDir run;
  run.setup.conference_map = demo_map();
  run.lay_out();
  const std::string dat = run.generate(
      "HOST", {"--messages", "300", "--seed", "5", "--max-blocks", "9", "--conferences", "0,1,2"});
  ASSERT_FALSE(dat.empty());
  const std::optional<std::string> packet =
      tl::test::zip_made_by_tool(run.dir(), {{"MESSAGES.DAT", dat}}, "bzip2");
  if (!packet) GTEST_SKIP() << "Info-ZIP zip cannot make a bzip2 packet here";
  if (!tl::test::on_path("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not on PATH";
  e2e::write_bytes(run.dir() / "QWK" / "HOST.QWK", *packet);

  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  const e2e::Model model = e2e::expected_reply(dat, run.setup, 'I', "MYBBS");
  const e2e::fs::path rep = run.dir() / "REP" / "MYBBS.REP";
  const std::optional<std::string> msg = run.reply("MYBBS.REP", "MYBBS.MSG");
  ASSERT_TRUE(msg.has_value()) << result.out;
  expect_same_reply(*msg, model);
  EXPECT_EQ(e2e::run_tool(run.dir(), {"unzip", "-tqq", rep.string()}).status, 0);
  if (const std::optional<std::string> view = tl::test::python_zip_view(rep)) {
    EXPECT_EQ(view->substr(0, view->find(' ')), "MYBBS.MSG");
    EXPECT_TRUE(view->ends_with("\nok 0\n")) << *view;
  }
  if (tl::test::on_path("bsdtar")) {
    EXPECT_TRUE(tl::test::bsdtar_member(rep, "MYBBS.MSG") == msg) << "bsdtar reads another reply";
  }
  const std::string log = e2e::read_bytes(run.dir() / "TARNLINK.LOG");
  EXPECT_TRUE(log.starts_with("  inflating: MESSAGES.DAT\r\n  adding: MYBBS.MSG (deflated "))
      << log;
  EXPECT_NE(log.find("%)\r\nTARNLINK summary: "), std::string::npos) << log;
}

}  // namespace

// mkqwk lays out a run directory (the demo's and the benchmarks') with the files the
// program itself writes for the same setup, and refuses what it does not know.
TEST(Conversion, MkqwkLaysOutTheFilesTheProgramWrites) {
  e2e::TempDir dir;
  e2e::Setup setup;
  setup.conference_map = {{0, "10"}, {3, "x"}};
  setup.dupe_checking = 1;
  const e2e::ToolResult made = e2e::run_tool(dir.path, {MKQWK_BINARY,
                                                        "layout",
                                                        "run",
                                                        "--door",
                                                        "HOST",
                                                        "--host-tag",
                                                        setup.host_tag,
                                                        "--host-sysop",
                                                        "MARA QUINN",
                                                        "--node-id",
                                                        setup.node_id,
                                                        "--node-sysop",
                                                        setup.node_sysop,
                                                        "--node-tag",
                                                        setup.node_tag,
                                                        "--user",
                                                        setup.user_name,
                                                        "--map",
                                                        "0=10,3=x",
                                                        "--dupe-checking",
                                                        "1",
                                                        "--windows",
                                                        "1"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(e2e::read_bytes(dir.path / "run" / "HOST.CFG"), e2e::setup_file(setup));
  EXPECT_EQ(e2e::read_bytes(dir.path / "run" / "TARNLINK.DAT"),
            tl::test::paths_file_bytes(tl::test::run_paths(setup.node_tag, setup.node_id),
                                       setup.user_name));
  for (const char* dir_name : {"QWK", "REP", "WORK"})
    EXPECT_TRUE(e2e::fs::is_directory(dir.path / "run" / dir_name)) << dir_name;

  const e2e::ToolResult wrong = e2e::run_tool(
      dir.path, {MKQWK_BINARY, "layout", "other", "--door", "HOST", "--map", "0=ten"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--map needs HOST=NODE entries"), std::string::npos) << wrong.err;
  EXPECT_FALSE(e2e::fs::exists(dir.path / "other"));
}
