// Packets in every archive format the unzipper reads, through the whole program: the
// same members give the same reply and the same setup as the ZIP packet; a damaged
// packet and a missing tool give their one line and change nothing.

#include <gtest/gtest.h>

#include "archive/archive_fixtures.h"
#include "e2e.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace {

using e2e::read_bytes;
using e2e::RunDir;
using e2e::write_bytes;
using tl::test::Format;

// The members of a generated packet, as a ZIP and as read back out of it.
struct Generated {
  std::string zip;
  tl::test::Members members;
};

// A run directory with the same generated packet every time (same seed).
Generated lay_out_with_packet(RunDir& run) {
  run.setup.conference_map = {{0, "100"}, {1, "101"}, {7, "x"}};
  // A run that ends well saves the keys; one that fails must not.
  run.setup.dupe_checking = 1;
  run.lay_out();
  const std::string dat = run.generate(
      "HOST", {"--messages", "40", "--seed", "19", "--max-blocks", "6", "--conferences", "0,1,7"});
  const e2e::fs::path packet = run.dir() / "QWK" / "HOST.QWK";
  return {read_bytes(packet),
          {{"CONTROL.DAT", e2e::zip_member(packet, "CONTROL.DAT").value_or("")},
           {"MESSAGES.DAT", dat}}};
}

class PacketFormat : public testing::TestWithParam<Format> {
 protected:
  // The format's packet of the generated members, or "" (with a skip) when none can
  // be made or read here.
  std::string packet_of(const tl::test::Members& members) {
    const Format& format = GetParam();
    if (!format.tool.empty() && !tl::test::on_path(format.tool)) {
      skip_reason = format.tool + " is not installed";
      return "";
    }
    const tl::test::TempDir scratch;
    const std::optional<std::string> bytes = format.make(scratch.path, members);
    if (!bytes) skip_reason = "no packer here makes a " + format.name + " packet";
    return bytes.value_or("");
  }
  std::string skip_reason;
};

// What a run that failed to unpack must leave: no reply, no dupe file, the packet.
void expect_nothing_changed(const RunDir& run, const std::string& packet) {
  EXPECT_TRUE(e2e::fs::is_empty(run.dir() / "REP"));
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "HOST.DUP"));
  EXPECT_EQ(read_bytes(run.dir() / "QWK" / "HOST.QWK"), packet) << "the packet was changed";
  // No member, no temporary file or directory of a reader, no work file.
  EXPECT_EQ(e2e::names_in(run.dir()),
            (std::vector<std::string>{"HOST.CFG", "QWK/", "REP/", "TARNLINK.DAT", "TARNLINK.LOG",
                                      "WORK/"}));
  EXPECT_TRUE(e2e::fs::is_empty(run.dir() / "WORK"));
}

// The reason of the run's "Can not unzip PACKET: ...; see TARNLINK.LOG" line, or "".
std::string unzip_line(const RunDir& run, const std::string& out) {
  const std::string front = "\nCan not unzip " + (run.dir() / "QWK" / "HOST.QWK").string() + ": ";
  const std::string back = "; see TARNLINK.LOG";
  const std::string text = "\n" + out;
  const size_t at = text.find(front);
  if (at == std::string::npos) return "";
  const size_t from = at + front.size();
  const std::string line = text.substr(from, text.find('\n', from) - from);
  return line.ends_with(back) ? line.substr(0, line.size() - back.size()) : "";
}

TEST_P(PacketFormat, ConvertsToTheSameReplyAsTheZipPacket) {
  RunDir zip_run;
  const Generated generated = lay_out_with_packet(zip_run);
  ASSERT_EQ(zip_run.run({"HOST", "I"}).status, 0);
  const std::optional<std::string> zip_reply = zip_run.reply("MYBBS.REP", "MYBBS.MSG");
  ASSERT_TRUE(zip_reply.has_value());

  RunDir run;
  lay_out_with_packet(run);
  const std::string packet = packet_of(generated.members);
  if (packet.empty()) GTEST_SKIP() << skip_reason;
  write_bytes(run.dir() / "QWK" / "HOST.QWK", packet);
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  // The reply is the plain ZIP the ZIP packet gives, whatever the packet's format.
  EXPECT_EQ(e2e::zip_members(run.dir() / "REP" / "MYBBS.REP"),
            std::vector<std::string>{"MYBBS.MSG"});
  EXPECT_TRUE(run.reply("MYBBS.REP", "MYBBS.MSG") == zip_reply) << "another reply";
  EXPECT_EQ(read_bytes(run.dir() / "QWK" / "HOST.QWK"), packet) << "the packet was changed";
  EXPECT_FALSE(e2e::fs::exists(run.dir() / "MESSAGES.DAT"));
  EXPECT_TRUE(e2e::fs::exists(run.dir() / "HOST.DUP"));
  EXPECT_NE(read_bytes(run.dir() / "TARNLINK.LOG").find("  inflating: MESSAGES.DAT\r\n"),
            std::string::npos);
}

// The setup that "-HOST" builds from the packet's control file, saved at once.
std::string setup_built_from(const std::string& packet) {
  tl::test::TestPlatform tp;
  tp.write_file("TARNLINK.DAT", tl::test::crlf_lines({"", "", "", "", "", "My Node BBS", "NODE",
                                                      " 0 ", "Old User", "", "", "\\"}));
  tp.write_file("HOST.QWK", packet);
  tp.keys.type("S");
  EXPECT_EQ(tp.run("-HOST"), tl::kStatusDone) << tp.screen_text();
  return tp.exists("HOST.CFG") ? tp.read_file("HOST.CFG") : "";
}

TEST_P(PacketFormat, SetupModeBuildsTheSameSetupAsFromTheZipPacket) {
  RunDir zip_run;
  const Generated generated = lay_out_with_packet(zip_run);
  const std::string packet = packet_of(generated.members);
  if (packet.empty()) GTEST_SKIP() << skip_reason;
  const std::string from_zip = setup_built_from(generated.zip);
  ASSERT_NE(from_zip, "");
  EXPECT_EQ(setup_built_from(packet), from_zip);
}

// A byte of the messages changed; where they are compressed, the packet cut short.
std::string damaged(std::string packet, const std::string& messages) {
  const size_t at = packet.find(messages.substr(0, 256));
  if (at == std::string::npos) return packet.substr(0, packet.size() * 2 / 3);
  packet[at + 300] ^= 0x55;
  return packet;
}

TEST_P(PacketFormat, ADamagedPacketEndsTheRunWithItsOneLine) {
  RunDir run;
  const Generated generated = lay_out_with_packet(run);
  const std::string good = packet_of(generated.members);
  if (good.empty()) GTEST_SKIP() << skip_reason;
  const std::string packet = damaged(good, generated.members[1].second);
  write_bytes(run.dir() / "QWK" / "HOST.QWK", packet);
  const tl::test::BinaryResult result = run.run({"HOST", "I"});
  EXPECT_EQ(result.status, tl::kStatusFailed) << result.out;
  // One line, naming the packet as it is named on disk.
  const std::string line = unzip_line(run, result.out);
  EXPECT_TRUE(line.starts_with("pkunzip: ")) << result.out;
  EXPECT_NE(line.find("HOST.QWK"), std::string::npos) << line;
  expect_nothing_changed(run, packet);
}

class ToolFormat : public PacketFormat {};

TEST_P(ToolFormat, AMissingToolNamesItsPackageAndChangesNothing) {
  RunDir run;
  const Generated generated = lay_out_with_packet(run);
  const std::string packet = packet_of(generated.members);
  if (packet.empty()) GTEST_SKIP() << skip_reason;
  write_bytes(run.dir() / "QWK" / "HOST.QWK", packet);
  const tl::test::TempDir no_tools;
  const tl::test::BinaryResult result =
      tl::test::run_binary(run.dir(), {"HOST", "I"}, "", {"PATH=" + no_tools.path.string()});
  EXPECT_EQ(result.status, tl::kStatusFailed) << result.out;
  const std::string article = GetParam().name == "ZOO" ? "a " : "an ";
  const std::string why = "pkunzip: HOST.QWK is " + article + GetParam().name +
                          " archive; install the Debian package " + GetParam().package +
                          " to read it";
  EXPECT_EQ(unzip_line(run, result.out), why) << result.out;
  EXPECT_NE(read_bytes(run.dir() / "TARNLINK.LOG").find(why + "\r\n"), std::string::npos);
  expect_nothing_changed(run, packet);
}

INSTANTIATE_TEST_SUITE_P(Each, PacketFormat, testing::ValuesIn(tl::test::formats()),
                         tl::test::format_test_name<testing::TestParamInfo<Format>>);
INSTANTIATE_TEST_SUITE_P(Each, ToolFormat, testing::ValuesIn(tl::test::tool_formats()),
                         tl::test::format_test_name<testing::TestParamInfo<Format>>);

}  // namespace
