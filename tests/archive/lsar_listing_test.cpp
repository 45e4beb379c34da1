/*
 * Checks that parse_lsar_listing turns lsar's JSON report into ListedEntry values in report order,
 * and returns no value when the report is malformed, incomplete or carries an error.
 */
#include "archive/lsar_listing.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(LsarListing, ReadsTheEntriesUnarReports) {
  // The raw string leaves escapes for the parser to decode. The quoted brace inside the nested
  // value must not end the object early.
  const std::optional<std::vector<ListedEntry>> entries = parse_lsar_listing(R"({
    "lsarFormatVersion": 2,
    "lsarContents": [
      {"XADFileName": "MESSAGES.DAT", "XADFileSize": 3000, "XADIndex": 0, "ZooCRC16": 4660,
       "XADNextSolidEntry": "\u0060\u005c", "XADPosixPermissions": 33188},
      {"XADFileName": "SUB", "XADIsDirectory": 1, "XADIndex": 1},
      {"XADFileName": "control.dat", "XADIsLink": 1, "XADLinkDestination": "/etc/passwd",
       "XADIndex": 2},
      {"XADFileName": "na\u00efve\\dir/\"q\"", "XADIndex": 3, "XADIsEncrypted": 1,
       "XADCompressionName": {"nested": [1, 2, {"x": "}"}]}}
    ],
    "lsarProperties": {"XADVolumes": ["HOST.QWK"]}
  })");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  const ListedEntry& messages = (*entries)[0];
  EXPECT_EQ(messages.name, "MESSAGES.DAT");
  EXPECT_TRUE(messages.plain_file && messages.size_known);
  EXPECT_EQ(messages.size, 3000u);
  EXPECT_EQ(messages.crc16, std::optional<uint16_t>(4660));
  // Directories and links both clear plain_file.
  EXPECT_FALSE((*entries)[1].plain_file);
  EXPECT_FALSE((*entries)[2].plain_file);
  EXPECT_EQ((*entries)[2].index, 2u);
  EXPECT_EQ((*entries)[3].name, "na\xC3\xAFve\\dir/\"q\"");
  EXPECT_TRUE((*entries)[3].encrypted);
  // Without XADFileSize the size is unknown, which differs from zero.
  EXPECT_FALSE((*entries)[3].size_known);
  EXPECT_FALSE((*entries)[3].crc16);
}

TEST(LsarListing, RefusesAReportItCannotRead) {
  // One bad entry refuses the whole report; in the last case lsarError alone does, since its entry
  // is well formed.
  for (const char* text : {
           "",
           "not json",
           R"({"lsarContents": [{"XADFileName": "A"}]})",  // no index
           R"({"lsarContents": [{"XADFileName": "A", "XADIndex": -1}]})",
           R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0})",  // cut short
           R"({"lsarContents": [{"XADFileName": "\u12G4", "XADIndex": 0}]})",
           R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0}], "lsarError": 2})",
       }) {
    EXPECT_FALSE(parse_lsar_listing(text)) << text;
  }
  // An empty archive is a successful parse, distinct from a refusal.
  const std::optional<std::vector<ListedEntry>> none =
      parse_lsar_listing(R"({"lsarContents": []})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace tl
