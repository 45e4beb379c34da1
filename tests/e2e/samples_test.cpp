// Packets written by other BBS software, converted by the real binary.

#include <gtest/gtest.h>

#include "e2e.h"
#include "support/test_platform.h"

namespace {

namespace fs = e2e::fs;

// Converts sample packets with the binary and checks the reply packets they give. convert() fills
// a SampleRun from one run in its own directory; expect_sane_reply() then follows the block counts
// from header to header, and the BBS packets must also equal what the model builds from the same
// MESSAGES.DAT. Synthetic packets are held to less: a status below 2 and a well-formed reply if
// there is one.
const fs::path samples_dir = TARNLINK_SAMPLES_DIR;

// A setup without a conference map keeps every conference as read.
e2e::Setup identity_setup() {
  return e2e::Setup{};
}

// Keeps the run directory beside the results, so a test can still look for files in it after
// convert(). An unset msg means that no reply was found, which differs from an empty message file.
struct SampleRun {
  e2e::TempDir temp;
  tl::test::BinaryResult result;
  std::string dat;  // the packet's MESSAGES.DAT, empty when it has none
  std::optional<std::string> msg;
};

void convert(SampleRun& run, const fs::path& packet) {
  const fs::path dir = run.temp.path;
  e2e::Setup setup = identity_setup();
  tl::test::lay_out_run_directory(dir, e2e::paths_file(setup.node_id, setup.user_name),
                                  e2e::setup_file(setup), tl::test::DirectoryCase::upper, "SAMPLE");
  fs::copy_file(packet, dir / "QWK" / "SAMPLE.QWK");
  // Read before the run, so the model works from the packet as the binary found it.
  run.dat = e2e::zip_member(dir / "QWK" / "SAMPLE.QWK", "MESSAGES.DAT").value_or("");
  run.result = tl::test::run_binary(dir, {"SAMPLE", "I"});
  if (fs::exists(dir / "REP" / "MYBBS.REP"))
    run.msg = e2e::zip_member(dir / "REP" / "MYBBS.REP", "MYBBS.MSG");
}

// The layout every reply message file keeps, whatever went in.
void expect_sane_reply(const std::string& msg) {
  // Whole blocks come first: the fixed positions read from a header below rely on substr giving
  // 128 bytes.
  ASSERT_EQ(msg.size() % 128, 0u);
  ASSERT_GE(msg.size(), 128u);
  EXPECT_EQ(msg.substr(0, 128), e2e::fixed("MYBBS", 128));
  size_t at = 128;
  while (at < msg.size()) {
    const std::string header = msg.substr(at, 128);
    ASSERT_EQ(header[122], '\xE1') << "at byte " << at;
    ASSERT_EQ(header.substr(125), "  *") << "at byte " << at;
    ASSERT_EQ(header.substr(96, 20), std::string(20, ' ')) << "at byte " << at;
    const int64_t blocks = e2e::lenient_number(header.substr(116, 6));
    // A header and at least one text block; the check also keeps the walk moving forward.
    ASSERT_GE(blocks, 2) << "at byte " << at;
    at += 128 * static_cast<size_t>(blocks);
  }
  // A last header at 128 claiming 4 blocks ends at 640, so a 512-byte file fails here.
  EXPECT_EQ(at, msg.size()) << "the last message's block count runs past the file";
}

TEST(RealSamples, BbsPacketsConvertByteForByte) {
  const char* const names[] = {"HISPAMSX.QWK", "TESTBBS.QWK", "VISION3.QWK"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path packet = samples_dir / name;
    if (!fs::exists(packet)) {
      GTEST_SKIP() << "sample packets not found in " << samples_dir << "; skipping";
    }
    SampleRun run;
    convert(run, packet);
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    ASSERT_FALSE(run.dat.empty());
    const e2e::Model model = e2e::expected_reply(run.dat, identity_setup(), 'I', "MYBBS");
    ASSERT_GT(model.written, 0);
    ASSERT_TRUE(run.msg.has_value()) << run.result.out;
    expect_sane_reply(*run.msg);
    EXPECT_EQ(run.msg->size(), model.msg.size());
    // Compared as a bool, so a mismatch does not make gtest print both message files; the sizes
    // above give the first clue.
    EXPECT_TRUE(*run.msg == model.msg) << "the reply differs from the model";
  }
}

TEST(RealSamples, SyntheticAndReplyPacketsEndCleanly) {
  const fs::path synthetic = samples_dir / "qwknet-synthetic";
  if (!fs::exists(synthetic)) GTEST_SKIP() << "sample packets not found in " << samples_dir;
  std::vector<fs::path> packets;
  for (const auto& entry : fs::directory_iterator(synthetic))
    if (entry.path().extension() == ".QWK") packets.push_back(entry.path());
  ASSERT_FALSE(packets.empty());
  for (const fs::path& packet : packets) {
    SCOPED_TRACE(packet.filename().string());
    SampleRun run;
    convert(run, packet);
    EXPECT_LT(run.result.status, 2) << run.result.out << run.result.err;
    if (run.msg) expect_sane_reply(*run.msg);
  }
  // A REP packet holds no MESSAGES.DAT: the unzipper leaves no message file, so
  // the run fails and makes no reply packet.
  for (const char* name : {"VISION3.REP", "TRUNCATED.REP"}) {
    SCOPED_TRACE(name);
    SampleRun run;
    // convert() copies the REP in as SAMPLE.QWK, so the binary opens it like an incoming packet.
    convert(run, samples_dir / name);
    EXPECT_EQ(run.result.status, 1) << run.result.out << run.result.err;
    EXPECT_FALSE(fs::exists(run.temp.path / "REP" / "MYBBS.REP"));
  }
}

}  // namespace
