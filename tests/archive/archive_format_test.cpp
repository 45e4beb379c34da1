/*
 * Checks format detection on byte strings built in memory, and the wording used to refuse a
 * packet. Each case passes through detect, which cuts the bytes into the pieces detect_format
 * takes, and the format and ZIP offset found are compared with the expected ones.
 */
#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archive_fixtures.h"

namespace tl {
namespace {

using test::make_zip;

FormatFound detect(const std::string& bytes) {
  // Keeps the tail's start from going below 0. Bytes shorter than both limits are passed whole as
  // head and as tail, and empty bytes as two empty views.
  const size_t tail = std::min(bytes.size(), kFormatTailBytes);
  return detect_format(std::string_view(bytes).substr(0, kFormatHeadBytes),
                       std::string_view(bytes).substr(bytes.size() - tail), bytes.size());
}

// zip_offset is where the ZIP begins behind any bytes in front; it stays 0 for the other formats.
struct FormatCase {
  const char* what;
  std::string bytes;
  ArchiveFormat format;
  uint64_t zip_offset = 0;
};

TEST(ArchiveFormat, KnowsEachFormatByItsBytes) {
  const test::Members members{{"CONTROL.DAT", "control\r\n"}, {"MESSAGES.DAT", "x"}};
  const std::string zip = make_zip({{"MESSAGES.DAT", std::string(100, 'm')}});
  // 2 + 510 = 512 bytes, which is the offset expected once a ZIP follows the stub.
  const std::string stub = "MZ" + std::string(510, '\0');
  // Literals holding a zero byte need an explicit length, or the string would end there.
  // "\x1A\x0C" stands apart from "CONTROL.DAT" because the C would be read as another hex digit.
  // Cutting 30 bytes off the ZIP's front leaves its recorded offsets 30 too high, yet the expected
  // start is 0.
  const std::vector<FormatCase> cases{
      {"a ZIP", zip, ArchiveFormat::zip},
      {"a ZIP with a transfer header in front", std::string(512, 'h') + zip, ArchiveFormat::zip,
       512},
      {"a self-extracting ZIP", stub + zip, ArchiveFormat::zip, 512},
      {"a ZIP whose end record points before the file", zip.substr(30), ArchiveFormat::zip, 0},
      {"ARJ", "\x60\xEA\x29\x00" + std::string(40, 'a'), ArchiveFormat::arj},
      {"LHA", test::make_lha(members), ArchiveFormat::lha},
      {"LZH of the old methods", std::string("\x20\x00-lz5-", 7) + std::string(20, '\0'),
       ArchiveFormat::lha},
      {"ZOO", test::make_zoo(members), ArchiveFormat::zoo},
      {"ARC", test::make_arc(members), ArchiveFormat::arc},
      {"ARC of an unknown method",
       "\x1A\x0C"
       "CONTROL.DAT" +
           std::string(20, '\0'),
       ArchiveFormat::unknown},
      {"ARC whose name is not printable", "\x1A\x02\x01\x02" + std::string(20, '\0'),
       ArchiveFormat::unknown},
      {"ARC whose name never ends", "\x1A\x02" + std::string(30, 'N'), ArchiveFormat::unknown},
      {"RAR 4", test::make_rar4(members), ArchiveFormat::rar},
      {"RAR 5", std::string("Rar!\x1A\x07\x01\x00", 8) + std::string(20, '\0'), ArchiveFormat::rar},
      {"7z", "7z\xBC\xAF\x27\x1C" + std::string(26, '\0'), ArchiveFormat::seven_zip},
      {"a DOS program", stub, ArchiveFormat::self_extracting},
      {"text", "hello, world", ArchiveFormat::unknown},
      {"nothing", "", ArchiveFormat::unknown},
      // A ZIP that lost its end: the ZIP reader says it cannot be read.
      {"an end record whose comment runs past the file", zip.substr(0, zip.size() - 1),
       ArchiveFormat::zip},
      {"a ZIP cut in half", zip.substr(0, zip.size() / 2), ArchiveFormat::zip},
      {"an entry's signature past the start", "xPK\x03\x04" + std::string(30, '\0'),
       ArchiveFormat::unknown},
  };
  for (const FormatCase& c : cases) {
    const FormatFound found = detect(c.bytes);
    // EXPECT goes on after a failure, so one run reports every failing case by its text.
    EXPECT_EQ(format_name(found.format), format_name(c.format)) << c.what;
    EXPECT_EQ(found.zip_offset, c.zip_offset) << c.what;
  }
}

TEST(ArchiveFormat, SaysWhatAPacketItCannotReadStartsWith) {
  // Only the first 8 of the 12 bytes are listed, "Hello, w".
  EXPECT_EQ(format_refusal(ArchiveFormat::unknown, "HOST.qwk", "Hello, world"),
            "HOST.qwk is not an archive this program reads; it starts with 48 65 6C 6C 6F 2C "
            "20 77");
  // With no bytes to list, the empty packet has its own wording.
  EXPECT_EQ(format_refusal(ArchiveFormat::unknown, "HOST.qwk", ""),
            "HOST.qwk is empty, not an archive");
  EXPECT_EQ(format_refusal(ArchiveFormat::self_extracting, "HOST.qwk", "MZ"),
            "HOST.qwk is a self-extracting program, not an archive this program reads");
}

}  // namespace
}  // namespace tl
