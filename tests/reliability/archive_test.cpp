// Packets and archivers that go wrong, through the real binary: every case ends
// cleanly, the log says why, no REP packet is made from what could not be read, and
// nothing is written outside the run.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "reliability.h"

namespace tl::reliability {
namespace {

// A run directory inside a parent of its own, so a write outside it shows.
struct RunDir {
  TempDir parent;
  fs::path dir = parent.path / "run";
  RunDir() {
    lay_out_run(dir, setup_file(/*dupe_checking=*/1));
    write_bytes(dir / "HOST.DUP", " 0 Dupes\r\nHOST\r\n");
  }
  fs::path qwk() const { return dir / "qwk" / "HOST.QWK"; }
  fs::path rep() const { return dir / "rep" / "NODE.REP"; }
  std::string log() const { return read_bytes(dir / "TARNLINK.LOG"); }
};

struct BadPacket {
  const char* what;
  std::string packet;  // empty: HOST.QWK is a directory
  const char* log_says;
};

// Cases print as their names.
void PrintTo(const BadPacket& c, std::ostream* os) {
  *os << c.what;
}

std::vector<BadPacket> bad_packets() {
  const std::string good = qwk_packet(message_file(3));
  return {
      {"NotAZip", "This is a text file, not an archive.\r\n", ""},
      {"Empty", std::string(), ""},
      {"Truncated", good.substr(0, good.size() / 2), ""},
      {"NoMessageFile", zip_archive({{"CONTROL.DAT", "Board\r\n"}}), "no member"},
      {"NameWithNewline", zip_archive({{"x\nMESSAGES.DAT", message_file(3)}}), ""},
  };
}

class UnreadablePacket : public testing::TestWithParam<BadPacket> {};

TEST_P(UnreadablePacket, EndsInFailureWithoutAReply) {
  RunDir run;
  write_bytes(run.qwk(), GetParam().packet);
  const std::string old_dupes = read_bytes(run.dir / "HOST.DUP");

  const test::BinaryResult result = test::run_binary(run.dir, {"HOST", "I"});

  EXPECT_EQ(result.status, kStatusFailed) << result.out << result.err;
  EXPECT_NE(result.out.find("Can not unzip"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(run.rep()));
  EXPECT_FALSE(run.log().empty()) << "the log does not say why";
  EXPECT_NE(run.log().find(GetParam().log_says), std::string::npos) << run.log();
  EXPECT_EQ(read_bytes(run.qwk()), GetParam().packet) << "the incoming packet was changed";
  EXPECT_EQ(read_bytes(run.dir / "HOST.DUP"), old_dupes);
  EXPECT_EQ(entries(run.parent.path), std::vector<std::string>{"run/"});
  // A failed run takes its work file along: no copy of mail, nothing in another's way.
  EXPECT_TRUE(fs::is_empty(run.dir / "work"));
}

INSTANTIATE_TEST_SUITE_P(Each, UnreadablePacket, testing::ValuesIn(bad_packets()),
                         [](const auto& info) { return std::string(info.param.what); });

// Messages each with a HEADERS.DAT section that gives its id, so that a run that
// checks duplicates saves the ids beside the duplicate file.
struct MessagesWithIds {
  std::string messages_dat = packet_header();
  std::string headers_dat;
  explicit MessagesWithIds(int n) {
    std::vector<mkqwk::QwkMessage> messages;
    for (int i = 0; i < n; ++i) {
      mkqwk::QwkMessage m;
      m.number = i + 1;
      m.conference = 1;
      m.to = "ALL";
      m.from = std::to_string(i) + " WRITER";
      m.subject = "Subject " + std::to_string(i);
      m.body = "Message number " + std::to_string(i) + "\xE3with two lines\xE3";
      m.header_lines = {"Message-ID: <" + std::to_string(i) + "@host.test>"};
      messages_dat += mkqwk::message_blocks(m);
      messages.push_back(std::move(m));
    }
    headers_dat = mkqwk::headers_dat(messages);
  }
};

// A message file found bad only as it is inflated, when the run has converted what
// came of it: the run ends as a failed unzip ends, whatever the messages looked
// like. No reply packet, no reply message file, the duplicate file as it was and no
// id file saved, the packet as it was, nothing left of the message file.
TEST(DamagedMessageFile, FoundWhileInflatingEndsTheRunAsAFailedUnzip) {
  const MessagesWithIds packet_files(3000);
  const std::string& dat = packet_files.messages_dat;
  const test::Entry headers("HEADERS.DAT", packet_files.headers_dat);
  {
    // The whole packet saves the ids and makes the reply.
    RunDir run;
    write_bytes(run.qwk(), test::make_zip({test::Entry("MESSAGES.DAT", dat), headers}));
    ASSERT_EQ(test::run_binary(run.dir, {"HOST", "I"}).status, kStatusDone) << run.log();
    ASSERT_TRUE(fs::exists(run.dir / "HOST.MID"));
    ASSERT_TRUE(fs::exists(run.rep()));
  }
  struct Case {
    const char* what;
    test::Entry member;
    const char* log_says;
  } cases[] = {
      {"wrong CRC", test::Entry("MESSAGES.DAT", dat, test::kMethodStored, "", 0, true),
       "damaged member MESSAGES.DAT in HOST.QWK: CRC error"},
      {"cut short", test::Entry("MESSAGES.DAT", dat, test::kMethodStored, dat.substr(0, 200000)),
       "damaged member MESSAGES.DAT in HOST.QWK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir run;
    const std::string packet = test::make_zip({c.member, headers});
    write_bytes(run.qwk(), packet);
    const std::string old_dupes = read_bytes(run.dir / "HOST.DUP");
    std::vector<std::string> expected = entries(run.dir);
    expected.push_back("TARNLINK.LOG");
    std::sort(expected.begin(), expected.end());

    const test::BinaryResult result = test::run_binary(run.dir, {"HOST", "I"});

    EXPECT_EQ(result.status, kStatusFailed) << result.out << result.err;
    const std::string line = "Can not unzip " + run.qwk().string() + ": pkunzip: " + c.log_says;
    EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("damaged at message"), std::string::npos) << result.out;
    EXPECT_NE(run.log().find("pkunzip: " + std::string(c.log_says)), std::string::npos)
        << run.log();
    EXPECT_NE(run.log().find(" read 0 written 0 "), std::string::npos) << run.log();
    EXPECT_FALSE(fs::exists(run.rep()));
    EXPECT_TRUE(entries(run.dir / "rep").empty());
    EXPECT_EQ(read_bytes(run.qwk()), packet) << "the incoming packet was changed";
    EXPECT_EQ(read_bytes(run.dir / "HOST.DUP"), old_dupes);
    EXPECT_EQ(entries(run.dir), expected);
    EXPECT_EQ(entries(run.parent.path), std::vector<std::string>{"run/"});
    EXPECT_TRUE(fs::is_empty(run.dir / "work"));
  }
}

// Found by the existence test, before any archiver runs: the syntax screen says why.
TEST(UnreadablePacket, ADirectoryInThePacketsPlaceEndsInFailure) {
  RunDir run;
  fs::create_directories(run.qwk());
  const test::BinaryResult result = test::run_binary(run.dir, {"HOST", "I"});
  EXPECT_EQ(result.status, kStatusFailed) << result.out;
  EXPECT_FALSE(fs::exists(run.rep()));
  EXPECT_NE(result.out.find("[Error # 75  Access error]"), std::string::npos) << result.out;
}

// Member names that point elsewhere are placed in the run directory by their last
// name or not at all; a link is never followed.
TEST(HostileMembers, NeverWriteOutsideTheRunDirectory) {
  const std::string dat = message_file(2);
  const std::vector<std::vector<ZipMember>> archives = {
      {{"../MESSAGES.DAT", dat}},
      {{"../../outside/MESSAGES.DAT", dat}},
      {{"/tmp/MESSAGES.DAT", dat}},
      {{"..\\..\\MESSAGES.DAT", dat}},
      {{"MESSAGES.DAT", "/etc/passwd", /*symlink=*/true}},
      {{"sub/", ""}, {"sub/MESSAGES.DAT", dat}},
  };
  for (const auto& members : archives) {
    SCOPED_TRACE(members.back().name);
    RunDir run;
    write_bytes(run.qwk(), zip_archive(members));

    const test::BinaryResult result = test::run_binary(run.dir, {"HOST", "I"});

    EXPECT_TRUE(result.status == kStatusDone || result.status == kStatusFailed) << result.out;
    EXPECT_EQ(entries(run.parent.path), std::vector<std::string>{"run/"});
    EXPECT_FALSE(fs::exists(run.dir / "sub"));
    EXPECT_FALSE(fs::is_symlink(run.dir / "MESSAGES.DAT"));
    if (members.back().symlink) {
      EXPECT_FALSE(fs::exists(run.rep())) << "a reply made from a link's target";
    } else if (result.status == kStatusDone) {
      EXPECT_TRUE(fs::exists(run.rep()));
    }
  }
}

// Directory parts that unzip would read as options or patterns: the member is
// still found by its last name and taken literally.
TEST(HostileMembers, OptionOrPatternLookingNamesAreTakenLiterally) {
  const std::string dat = message_file(2);
  for (const std::string dir : {"-x/", "-d/", "*/", "[M]/", "?/"}) {
    SCOPED_TRACE(dir);
    RunDir run;
    write_bytes(run.qwk(),
                zip_archive({{"decoy", "not the message file"}, {dir + "MESSAGES.DAT", dat}}));
    const test::BinaryResult result = test::run_binary(run.dir, {"HOST", "I"});
    EXPECT_EQ(result.status, kStatusDone) << run.log();
    EXPECT_EQ(packed_reply(run.rep()).value_or("").size(), 128u * (1 + 2 * 3));
    EXPECT_EQ(entries(run.parent.path), std::vector<std::string>{"run/"});
  }
}

// PATH without the archivers: a directory that holds only the ones given.
fs::path tool_dir(const fs::path& where, const std::vector<std::string>& tools) {
  fs::create_directories(where);
  for (const std::string& tool : tools) fs::create_symlink("/usr/bin/" + tool, where / tool);
  return where;
}

// The stored and deflated packets of today's boards need no archiver on PATH at all.
TEST(MissingArchiver, NoneIsNeededForAStoredOrDeflatedPacket) {
  RunDir run;
  write_bytes(run.qwk(), qwk_packet(message_file(3)));
  const fs::path bin = tool_dir(run.parent.path / "bin", {});

  const test::BinaryResult result =
      test::run_binary(run.dir, {"HOST", "I"}, "", {"PATH=" + bin.string()});

  EXPECT_EQ(result.status, kStatusDone) << result.out;
  EXPECT_EQ(packed_reply(run.rep()).value_or("").size(), 128u * (1 + 3 * 3));
}

// A packet of an older method needs unzip: without it the run ends in failure, and
// says which method needs what.
TEST(MissingArchiver, NoUnzipForAnOldMethodEndsInFailureAndTheLogSaysSo) {
  RunDir run;
  constexpr uint16_t kDeflate64 = 9;
  const std::optional<std::string> packet =
      zip_archive({{"MESSAGES.DAT", message_file(3), /*symlink=*/false, kDeflate64}});
  // The member is never read: its method alone needs unzip.
  write_bytes(run.qwk(), *packet);
  const std::string old_dupes = read_bytes(run.dir / "HOST.DUP");
  const fs::path bin = tool_dir(run.parent.path / "bin", {});

  const test::BinaryResult result =
      test::run_binary(run.dir, {"HOST", "I"}, "", {"PATH=" + bin.string()});

  EXPECT_EQ(result.status, kStatusFailed) << result.out;
  EXPECT_NE(result.out.find("Can not unzip"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("MESSAGES.DAT in HOST.QWK is compressed with deflate64; install the "
                            "Debian package unzip to read it"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(fs::exists(run.rep()));
  EXPECT_EQ(read_bytes(run.qwk()), *packet);
  EXPECT_EQ(read_bytes(run.dir / "HOST.DUP"), old_dupes);
}

// QWK and REP paths with blanks, absolute and relative, as Linux directories have
// them: the command texts quote them, the archivers take them whole, and a setup
// built from the packet works there too.
TEST(PathsWithBlanks, ConvertAndSetUpWhereTheDirectoriesHoldBlanks) {
  RunDir run;
  fs::create_directories(run.dir / "my qwk");
  fs::create_directories(run.parent.path / "my rep");
  // The paths dialog takes them as typed.
  const test::BinaryResult dialog = test::run_binary(
      run.dir, {"-PATHS"}, "my qwk\r" + (run.parent.path / "my rep").string() + "/\rwork\r");
  ASSERT_EQ(dialog.status, kStatusDone) << dialog.out;
  EXPECT_NE(read_bytes(run.dir / "TARNLINK.DAT").find("\r\nMY QWK\\\r\n"), std::string::npos);
  write_bytes(run.dir / "my qwk" / "HOST.QWK", qwk_packet(message_file(3)));
  write_bytes(run.dir / "my qwk" / "NEW.QWK",
              qwk_packet(message_file(1),
                         {{"CONTROL.DAT", crlf_lines({"B", "C", "P", "S", "", "", "U"})}}));

  const test::BinaryResult converted = test::run_binary(run.dir, {"HOST", "I"});
  EXPECT_EQ(converted.status, kStatusDone) << converted.out;
  EXPECT_TRUE(packed_reply(run.parent.path / "my rep" / "NODE.REP").has_value()) << run.log();

  const test::BinaryResult set_up = test::run_binary(run.dir, {"-NEW"}, "S");
  EXPECT_EQ(set_up.status, kStatusDone) << set_up.out;
  EXPECT_TRUE(fs::exists(run.dir / "NEW.CFG")) << set_up.out;
}

// The zipper fails (its REP path has gone): the converted messages and the duplicate
// history wait for the next run instead of being lost.
TEST(ZipperFails, KeepsTheReplyMessagesAndTheDuplicateHistory) {
  RunDir run;
  write_bytes(run.qwk(), qwk_packet(message_file(3)));
  const std::string old_dupes = read_bytes(run.dir / "HOST.DUP");
  fs::remove(run.dir / "rep");

  const test::BinaryResult result = test::run_binary(run.dir, {"HOST", "I"});

  EXPECT_EQ(result.status, kStatusFailed) << result.out;
  EXPECT_NE(result.out.find("Can not zip"), std::string::npos) << result.out;
  EXPECT_NE(run.log().find("pkzip: cannot place REP\\NODE.REP (error 76)"), std::string::npos)
      << run.log();
  EXPECT_FALSE(fs::exists(run.rep()));
  EXPECT_EQ(read_bytes(run.dir / "NODE.MSG").size(), 128u * (1 + 3 * 3));
  EXPECT_EQ(read_bytes(run.dir / "HOST.DUP"), old_dupes);
}

// Few descriptors left: a valid packet converts, or the log says the real reason in
// one line naming the file; it is never called an unreadable archive.
TEST(FewDescriptors, AValidPacketIsNeverCalledUnreadable) {
  if (test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  bool some_failed = false;
  for (const rlim_t limit : {5, 6, 7, 8, 12}) {
    SCOPED_TRACE("descriptors " + std::to_string(limit));
    RunDir run;
    write_bytes(run.qwk(), qwk_packet(message_file(3)));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = limit;
    Child child;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    start_binary(child, run.dir, {"HOST", "I"});
    ::setrlimit(RLIMIT_NOFILE, &before);
    const int status = child.wait();
    // Descriptors the test itself passed on can leave too few to start at all.
    constexpr int kCouldNotStart = 127;
    if (status == kCouldNotStart) continue;

    const std::string log = fs::exists(run.dir / "TARNLINK.LOG") ? run.log() : "";
    EXPECT_EQ(log.find("not a readable ZIP archive"), std::string::npos) << log;
    if (status == kStatusDone) {
      EXPECT_TRUE(fs::exists(run.rep()));
      continue;
    }
    some_failed = true;
    EXPECT_EQ(status, kStatusFailed);
    EXPECT_FALSE(fs::exists(run.rep()));
    if (!log.empty()) {
      EXPECT_NE(log.find("too many open files"), std::string::npos) << log;
      // Naming the file it could not open: the packet, the member or the reply.
      EXPECT_TRUE(log.find("QWK\\HOST.qwk") != std::string::npos ||
                  log.find("messages.dat") != std::string::npos ||
                  log.find("NODE.REP") != std::string::npos)
          << log;
    }
  }
  EXPECT_TRUE(some_failed) << "not even five descriptors were too few for a run";
}

}  // namespace
}  // namespace tl::reliability
