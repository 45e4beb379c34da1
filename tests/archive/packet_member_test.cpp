/*
 * Packs the same small members in each archive format at hand, takes them out through the packet
 * reader, and checks the bytes, the reasons given for a refusal and what is left on disk. A test
 * gets the packet's bytes from its format parameter, PacketDir writes them to a fresh directory,
 * and take fills a request, finds the format and passes both to the reader. A test skips itself
 * when the tool or packer it needs is missing. PATH belongs to the whole process, so a test that
 * empties it must have its packet made beforehand.
 */
#include "archive/packet_member.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "archive/archive_fixtures.h"
#include "archive/child_process.h"
#include "archive/libarchive_calls.h"
#include "archive/libarchive_member.h"
#include "platform/host_files.h"
#include "support/test_helpers.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Members;

const std::string kControl = "HOST BBS\r\nSomewhere\r\n555-1212\r\nSysop\r\n";
// 259 bytes: two blocks of 128 and a tail of three, half of them nearly above 0x7F, so lost high
// bits or a dropped short block would show. The run of P is also what damaged() looks for.
const std::string kMessages = std::string(128, 'P') + std::string(128, '\xE1') + "end";

Members packet_members() {
  return {{"CONTROL.DAT", kControl}, {"MESSAGES.DAT", kMessages}};
}

// PATH for the length of a test.
struct PathFor {
  std::string before = std::getenv("PATH");
  explicit PathFor(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
  // Restores the value saved before the constructor's body ran, also when a failed assertion
  // leaves the test early.
  ~PathFor() { ::setenv("PATH", before.c_str(), 1); }
};

// A run directory with the packet in it as HOST.QWK.
struct PacketDir {
  // Declared first because packet and log are built from its path.
  test::TempDir dir;
  fs::path packet = dir.path / "HOST.QWK";
  fs::path log = dir.path / "TARNLINK.LOG";
  ToolBounds bounds;
  // Mutable because take is const and still hands out a pointer to it.
  mutable std::vector<std::string> listed;  // the entries the last take listed

  explicit PacketDir(const std::string& bytes) { test::write_bytes(packet, bytes); }

  // Through the process's libarchive, or through the one given.
  MemberOutcome take(const std::string& member, const LibarchiveLoad* load = nullptr) const {
    MemberRequest request;
    // This owner, files and log_fd all have to outlive the read, since the request keeps only
    // numbers and pointers.
    const UniqueFd packet_fd(::open(packet.c_str(), O_RDONLY | O_CLOEXEC));
    request.archive_fd = packet_fd.fd;
    request.packet = "HOST.QWK";
    request.member = member;
    const std::unique_ptr<Files> files = make_host_files(dir.path.string());
    request.files = files.get();
    files->host_path(member, request.target_path);
    request.bounds = bounds;
    request.listed = &listed;
    // Opened to append, so several takes in one run add to the same log. It is created even when
    // nothing is written to it, which is why leftovers() passes over it.
    const UniqueFd log_fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    request.log_fd = log_fd.fd;
    // The format is found the same way whether or not a library is given, so a load that failed
    // affects only the reading.
    const PacketFormat format = packet_format(request);
    if (format.failure.status != 0) return format.failure;
    // Goes straight to libarchive without the choice read_packet_member makes, so a load is only
    // of use with a format that libarchive reads.
    if (load) return read_with_libarchive(request, format.found, *load);
    return read_packet_member(request, format.found);
  }

  // Whatever the outcome, nothing but the packet, the log and the members taken.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      const std::string name = entry.path().filename().string();
      // The comparison minds case: a member made as messages.dat counts as a leftover. The two
      // proper names are let through, so a test of a refusal checks for them separately.
      if (name != "HOST.QWK" && name != "TARNLINK.LOG" && name != "MESSAGES.DAT" &&
          name != "CONTROL.DAT") {
        names.push_back(name);
      }
    }
    return names;
  }
};

using test::Format;
using test::formats;

class EachFormat : public testing::TestWithParam<Format> {
 protected:
  // The packet of these members, or a skip saying why there is none.
  std::optional<std::string> packet_of(const Members& members) {
    test::TempDir scratch;
    std::optional<std::string> bytes = GetParam().make(scratch.path, members);
    // The skip is left to the caller, because GTEST_SKIP returns only from the function it stands
    // in.
    if (!bytes) return std::nullopt;
    return bytes;
  }
  // An empty tool name marks a format that needs no outside program, so nothing can be missing for
  // it.
  bool tool_missing() const { return !GetParam().tool.empty() && !test::on_path(GetParam().tool); }
};

TEST_P(EachFormat, TakesOutTheSameMembersByteForByte) {
  if (tool_missing()) GTEST_SKIP() << GetParam().tool << " is not installed";
  const std::optional<std::string> bytes = packet_of(packet_members());
  if (!bytes) GTEST_SKIP() << "no packer here makes a " << GetParam().name << " packet";
  const PacketDir run(*bytes);
  // Asked for in another case than stored, as a packet's control file names them;
  // made under the name as the program spells it.
  for (const auto& [member, data] :
       Members{{"messages.dat", kMessages}, {"Control.Dat", kControl}}) {
    // Both takes use one run, so the second works beside the file the first has made.
    const MemberOutcome out = run.take(member);
    ASSERT_EQ(out.status, 0) << out.reason;
    EXPECT_EQ(test::read_bytes(run.dir.path / canonical_file_name(member)), data) << member;
  }
  EXPECT_EQ(test::read_bytes(run.packet), *bytes) << "the packet was changed";
  EXPECT_EQ(run.leftovers(), std::vector<std::string>{});
  // The caller learns what else the packet holds.
  std::vector<std::string> listed;
  // Spelling and order may differ from format to format, so the names are made canonical and
  // sorted before they are compared.
  for (const std::string& name : run.listed) listed.push_back(canonical_file_name(name));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT"}));
  EXPECT_EQ(run.take("HEADERS.DAT").reason, "no member HEADERS.DAT in HOST.QWK");
}

// A byte of the member's data changed; where the data is compressed, the packet cut.
std::string damaged(std::string bytes) {
  // Finding 64 P in a row means the member is stored as it is. Offset 100 is still inside the run
  // of 128, and 0x50 ^ 0x55 gives 0x05, so the length stays right and only the content is wrong.
  // Otherwise the last third is cut off: 300 bytes become 200.
  const size_t at = bytes.find(kMessages.substr(0, 64));
  if (at == std::string::npos) return bytes.substr(0, bytes.size() * 2 / 3);
  bytes[at + 100] ^= 0x55;
  return bytes;
}

TEST_P(EachFormat, RefusesADamagedPacketInOneLine) {
  if (tool_missing()) GTEST_SKIP() << GetParam().tool << " is not installed";
  const std::optional<std::string> bytes = packet_of(packet_members());
  if (!bytes) GTEST_SKIP() << "no packer here makes a " << GetParam().name << " packet";
  const PacketDir run(damaged(*bytes));
  const MemberOutcome out = run.take("MESSAGES.DAT");
  EXPECT_NE(out.status, 0);
  // The wording varies with the format and the damage, so only its shape is checked: it names the
  // packet and has no line break.
  EXPECT_NE(out.reason.find("HOST.QWK"), std::string::npos) << out.reason;
  EXPECT_EQ(out.reason.find('\n'), std::string::npos) << out.reason;
  EXPECT_FALSE(fs::exists(run.dir.path / "MESSAGES.DAT"));
  EXPECT_EQ(run.leftovers(), std::vector<std::string>{});
}

// The formats a Debian tool reads.
class ToolFormat : public EachFormat {};

TEST_P(ToolFormat, SaysWhichToolAPacketNeedsWhenItIsMissing) {
  if (tool_missing()) GTEST_SKIP() << GetParam().tool << " is not installed";
  const std::optional<std::string> bytes = packet_of(packet_members());
  if (!bytes) GTEST_SKIP() << "no packer here makes a " << GetParam().name << " packet";
  const PacketDir run(*bytes);
  // With this as the whole of PATH no program can be found. It is declared before path, so PATH is
  // restored before the directory is removed.
  const test::TempDir empty;
  const PathFor path(empty.path.string());
  const std::string article = GetParam().name == "ZOO" ? "a " : "an ";
  EXPECT_EQ(run.take("MESSAGES.DAT").reason, "HOST.QWK is " + article + GetParam().name +
                                                 " archive; install the Debian package " +
                                                 GetParam().package + " to read it");
  EXPECT_EQ(run.leftovers(), std::vector<std::string>{});
}

TEST_P(EachFormat, RefusesTwoMembersOfOneName) {
  if (tool_missing()) GTEST_SKIP() << GetParam().tool << " is not installed";
  // The first and third names differ only in case. One of them matches the request exactly, yet
  // the packet is refused for that member, since names are compared without case.
  const std::optional<std::string> bytes =
      packet_of({{"MESSAGES.DAT", kMessages}, {"CONTROL.DAT", kControl}, {"messages.dat", "x"}});
  if (!bytes) GTEST_SKIP() << "no packer here makes a " << GetParam().name << " packet";
  const PacketDir run(*bytes);
  EXPECT_EQ(run.take("MESSAGES.DAT").reason,
            "HOST.QWK holds two members named MESSAGES.DAT: MESSAGES.DAT and messages.dat");
  EXPECT_FALSE(fs::exists(run.dir.path / "MESSAGES.DAT"));
  // Another member of the same packet is still taken.
  EXPECT_EQ(run.take("CONTROL.DAT").status, 0);
}

// The formats libarchive reads, and the line that says what installs it.
struct LibarchiveFormat {
  Format format;
  std::string missing;  // the reason when the library is not there
};

// Picks the formats without a tool and pairs each with its expected line. A format added to
// formats() without a tool needs an entry in the map, or at() throws. ZIP's line names the member,
// while the others name the archive type.
std::vector<LibarchiveFormat> libarchive_formats() {
  const std::string install = "; install the Debian package libarchive13 to read it";
  const std::map<std::string, std::string> missing = {
      {"ZIP_with_bytes_in_front", "MESSAGES.DAT in HOST.QWK needs libarchive" + install},
      {"LHA", "HOST.QWK is an LHA archive" + install},
      {"RAR", "HOST.QWK is a RAR archive" + install},
      {"7z", "HOST.QWK is a 7z archive" + install},
  };
  std::vector<LibarchiveFormat> read_by_libarchive;
  for (const Format& f : formats()) {
    if (f.tool.empty()) read_by_libarchive.push_back({f, missing.at(f.name)});
  }
  return read_by_libarchive;
}

// GoogleTest finds this by argument type and prints the name in place of the parameter's raw
// bytes.
void PrintTo(const LibarchiveFormat& f, std::ostream* out) {
  *out << f.format.name;
}

class LibarchiveLoaded : public testing::TestWithParam<LibarchiveFormat> {};

TEST_P(LibarchiveLoaded, SaysWhatInstallsTheLibraryWhenItCannotBeLoaded) {
  test::TempDir scratch;
  const std::optional<std::string> bytes = GetParam().format.make(scratch.path, packet_members());
  if (!bytes) GTEST_SKIP() << "no packer here makes a " << GetParam().format.name << " packet";
  const PacketDir run(*bytes);
  // No such library; and a library that is there but is not libarchive.
  const LibarchiveLoad absent = load_libarchive("libarchive-absent.so.13");
  // zlib opens as a library but lacks libarchive's functions, so loading fails at a symbol, and
  // the reason below has to name archive_read_new.
  const LibarchiveLoad other = load_libarchive("libz.so.1");
  ASSERT_FALSE(absent.loaded);
  ASSERT_FALSE(other.loaded);
  const MemberOutcome missing = run.take("MESSAGES.DAT", &absent);
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.reason, GetParam().missing);
  const MemberOutcome unusable = run.take("MESSAGES.DAT", &other);
  EXPECT_NE(unusable.status, 0);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(unusable.reason.rfind("cannot use libarchive: ", 0), 0u) << unusable.reason;
  EXPECT_NE(unusable.reason.find("archive_read_new"), std::string::npos) << unusable.reason;
  EXPECT_EQ(test::read_bytes(run.packet), *bytes) << "the packet was changed";
  EXPECT_FALSE(fs::exists(run.dir.path / "MESSAGES.DAT"));
  EXPECT_EQ(run.leftovers(), std::vector<std::string>{});
  // The library the program loads itself is there, and reads the packet.
  EXPECT_TRUE(libarchive().loaded) << libarchive().failure;
  // The same packet and directory now give the member, so the refusals above came from the loads
  // alone.
  EXPECT_EQ(run.take("MESSAGES.DAT").status, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, LibarchiveLoaded, testing::ValuesIn(libarchive_formats()),
                         [](const testing::TestParamInfo<LibarchiveFormat>& info) {
                           // Used as it is, so a format's name may hold only letters, digits and
                           // underscores, as GoogleTest requires of test names.
                           return info.param.format.name;
                         });
INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, testing::ValuesIn(formats()),
                         test::format_test_name<testing::TestParamInfo<Format>>);
// ToolFormat inherits the helpers of EachFormat but not its tests, so this runs only the test
// written for ToolFormat.
INSTANTIATE_TEST_SUITE_P(Tools, ToolFormat, testing::ValuesIn(test::tool_formats()),
                         test::format_test_name<testing::TestParamInfo<Format>>);

}  // namespace
}  // namespace tl
