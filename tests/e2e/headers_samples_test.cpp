// HEADERS.DAT of the real packets carried through a map of every conference, in
// both directions, by the real binary.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "e2e.h"
#include "support/test_platform.h"

namespace {

namespace fs = e2e::fs;

const fs::path samples_dir = TARNLINK_SAMPLES_DIR;

// The offset is the byte position of a message header in the message file, the number in the
// section's brackets. The keys are a vector, not a map, so a test can check which one was written
// last.
struct Section {
  int64_t offset = -1;
  std::vector<std::pair<std::string, std::string>> keys;  // in file order

  const std::string* find(const std::string& key) const {
    for (const auto& [k, v] : keys)
      if (k == key) return &v;
    return nullptr;
  }
};

// A HEADERS.DAT as the gateway writes it: "[hex]", then "Key: value" or
// "Key = value" lines, CR LF, a blank line after each section.
std::vector<Section> written_sections(const std::string& text) {
  std::vector<Section> sections;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at byte " << at;
    // EXPECT_NE records the failure but goes on, so the loop has to stop here: npos + 2 wraps
    // round to 1 and parsing would start again near the top.
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The brackets are cut off and the rest is read as hex: "[1a80]" gives 6784, which is 53
      // blocks of 128 bytes.
      sections.push_back({std::stoll(line.substr(1, line.size() - 2), nullptr, 16), {}});
      continue;
    }
    EXPECT_FALSE(sections.empty()) << line;
    if (sections.empty()) continue;
    // The first of the two signs ends the key, so "Subject: Re: x" gives the value "Re: x".
    const size_t cut = line.find_first_of(":=");
    EXPECT_NE(cut, std::string::npos) << line;
    std::string key = line.substr(0, cut);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    // A key with nothing but blanks after it gets an empty value; substr would throw if it were
    // given npos.
    std::string value = line.substr(line.find_first_not_of(' ', cut + 1) == std::string::npos
                                        ? line.size()
                                        : line.find_first_not_of(' ', cut + 1));
    sections.back().keys.emplace_back(key, value);
  }
  return sections;
}

// The values of a key in a HEADERS.DAT as any writer writes it (LF or CR LF).
std::vector<std::string> input_values(const std::string& text, const std::string& key) {
  std::vector<std::string> values;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    const size_t first = line.find_first_not_of(' ', key.size() + 1);
    // Blank values are left out: the caller searches the output for what is returned here, and an
    // empty string is found in any text.
    if (first != std::string::npos) values.push_back(line.substr(first));
  }
  return values;
}

// Walks the message file from header to header, starting past the first block. The block count
// includes the header's own block: a count of 3 at byte 128 puts the next header at 128 + 3 * 128
// = 512. Zero or less would hold the walk in place or turn it back, so it ends there.
std::set<int64_t> conferences_of(const std::string& dat) {
  std::set<int64_t> conferences;
  size_t at = 128;
  while (at + 128 <= dat.size()) {
    const std::string header = dat.substr(at, 128);
    const int64_t blocks = e2e::lenient_number(header.substr(116, 6));
    if (blocks <= 0) break;
    // Low byte first: bytes 1 and 1 make conference 257. Without the unsigned casts a byte from
    // 128 up would count as negative where char is signed.
    conferences.insert(static_cast<unsigned char>(header[123]) +
                       256 * static_cast<unsigned char>(header[124]));
    at += 128 * static_cast<size_t>(blocks);
  }
  return conferences;
}

// Each header of a reply message file by its byte offset: its conference.
std::map<int64_t, int64_t> reply_headers(const std::string& msg) {
  std::map<int64_t, int64_t> headers;
  size_t at = 128;
  while (at + 128 <= msg.size()) {
    const std::string header = msg.substr(at, 128);
    const int64_t blocks = e2e::lenient_number(header.substr(116, 6));
    if (blocks <= 0) break;
    // The conference comes from the text in bytes 1 to 7 here, not from the binary pair at 123
    // that conferences_of() reads.
    headers[static_cast<int64_t>(at)] = e2e::lenient_number(header.substr(1, 7));
    at += 128 * static_cast<size_t>(blocks);
  }
  return headers;
}

struct Carried {
  std::string msg;
  std::vector<Section> sections;
  std::vector<std::string> members;
  tl::test::BinaryResult result;
};

// One run of the packet, as the host's (direction I) or the node's (O), through a
// map that moves every conference up by 1000.
Carried carry(const fs::path& packet, char direction) {
  e2e::TempDir temp;
  const std::string dat = e2e::zip_member(packet, "MESSAGES.DAT").value_or("");
  e2e::Setup setup;
  for (int64_t c : conferences_of(dat)) {
    if (direction == 'I') {
      setup.conference_map.push_back({c, std::to_string(c + 1000)});
    } else {
      setup.conference_map.push_back({c + 1000, std::to_string(c)});
    }
  }
  tl::test::lay_out_run_directory(temp.path, e2e::paths_file(setup.node_id, setup.user_name),
                                  e2e::setup_file(setup), tl::test::DirectoryCase::upper, "SAMPLE");
  const std::string from = direction == 'I' ? "SAMPLE" : "MYBBS";
  const std::string to = direction == 'I' ? "MYBBS" : "SAMPLE";
  fs::copy_file(packet, temp.path / "QWK" / (from + ".QWK"));
  Carried c;
  c.result = tl::test::run_binary(temp.path, {"SAMPLE", std::string(1, direction)});
  const fs::path rep = temp.path / "REP" / (to + ".REP");
  // The caller still gets the status and output of a run that packed nothing, to print with its
  // failure.
  if (!fs::exists(rep)) return c;
  c.members = e2e::zip_members(rep);
  c.msg = e2e::zip_member(rep, to + ".MSG").value_or("");
  c.sections = written_sections(e2e::zip_member(rep, "HEADERS.DAT").value_or(""));
  EXPECT_FALSE(fs::exists(temp.path / "HEADERS.DAT"));
  EXPECT_FALSE(fs::exists(temp.path / (to + ".HDR")));
  return c;
}

TEST(RealSamples, HeadersDatIsCarriedThroughAMapOfEveryConferenceBothWays) {
  for (const char* name : {"HISPAMSX.QWK", "TESTBBS.QWK"}) {
    const fs::path packet = samples_dir / name;
    if (!fs::exists(packet)) GTEST_SKIP() << "sample packets not found in " << samples_dir;
    const std::string input = e2e::zip_member(packet, "HEADERS.DAT").value_or("");
    ASSERT_FALSE(input.empty()) << name;
    for (const char direction : {'I', 'O'}) {
      SCOPED_TRACE(std::string(name) + " " + direction);
      const Carried c = carry(packet, direction);
      ASSERT_EQ(c.result.status, 0) << c.result.out << c.result.err;
      const std::string target = direction == 'I' ? "MYBBS" : "SAMPLE";
      EXPECT_EQ(c.members, (std::vector<std::string>{target + ".MSG", "HEADERS.DAT"}));
      ASSERT_FALSE(c.sections.empty());
      // The words on both sides pin the number: 12 sections must not match a line that says 112 or
      // 120.
      EXPECT_NE(c.result.out.find(" headers " + std::to_string(c.sections.size()) + " rep "),
                std::string::npos)
          << c.result.out;

      const std::map<int64_t, int64_t> headers = reply_headers(c.msg);
      // Kept by conference: the same id may stand in two conferences, but not twice in one.
      std::map<int64_t, std::set<std::string>> ids;
      // Starting last at 0 also rules out a section on the first block, and the strict comparison
      // below rules out two sections on one header.
      int64_t last = 0, long_values = 0, replies = 0;
      for (const Section& s : c.sections) {
        SCOPED_TRACE(s.offset);
        EXPECT_GT(s.offset, last) << "sections ascend";
        last = s.offset;
        const auto header = headers.find(s.offset);
        ASSERT_NE(header, headers.end()) << "a section on no written header";
        const std::string* conference = s.find("Conference");
        ASSERT_NE(conference, nullptr);
        EXPECT_EQ(*conference, std::to_string(header->second));
        EXPECT_EQ(s.keys.back().first, "Conference");
        for (const char* gone : {"SenderIpAddr", "SenderHostName", "SenderProtocol", "WhenImported",
                                 "WhenExported", "ExportedFrom", "Content-Type"})
          EXPECT_EQ(s.find(gone), nullptr) << gone;
        for (const char* key : {"Subject", "To", "Sender", "From"}) {
          // A header's own name and subject fields hold 25 characters, so a longer value shows
          // that more than the header was carried.
          const std::string* value = s.find(key);
          if (value != nullptr && value->size() > 25) ++long_values;
        }
        if (s.find("In-Reply-To") != nullptr) ++replies;
        if (const std::string* id = s.find("Message-ID")) {
          EXPECT_TRUE(ids[header->second].insert(*id).second) << "a second " << *id;
        }
      }
      EXPECT_GT(long_values, 0);
      if (std::string(name) == "HISPAMSX.QWK") {
        EXPECT_GT(long_values, 700);
        EXPECT_GE(replies, 1100);
      }
      // The newline keeps the end of one value and the start of the next from running together
      // into an address.
      std::string out_text;
      for (const Section& s : c.sections)
        for (const auto& [k, v] : s.keys) out_text += v + "\n";
      for (const std::string& ip : input_values(input, "SenderIpAddr"))
        EXPECT_EQ(out_text.find(ip), std::string::npos) << ip;
    }
  }
}

// Today's key alone lets a second run of the same packet through (the packet's
// first messages push the 500-slot table through before its last ones come) and
// drops re-posted adverts that differ only past their first block; with the ids
// the first run writes every message and the second none.
TEST(RealSamples, MessageIdsMakeTheSecondRunOfAPacketWriteNothing) {
  const fs::path packet = samples_dir / "HISPAMSX.QWK";
  if (!fs::exists(packet)) GTEST_SKIP() << "sample packets not found in " << samples_dir;
  e2e::TempDir temp;
  e2e::Setup setup;
  setup.dupe_checking = tl::kDupesKillAll;
  tl::test::lay_out_run_directory(temp.path, e2e::paths_file(setup.node_id, setup.user_name),
                                  e2e::setup_file(setup), tl::test::DirectoryCase::upper, "SAMPLE");
  for (const int run : {1, 2}) {
    SCOPED_TRACE(run);
    fs::copy_file(packet, temp.path / "QWK" / "SAMPLE.QWK", fs::copy_options::overwrite_existing);
    const tl::test::BinaryResult result = tl::test::run_binary(temp.path, {"SAMPLE", "I"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string summary = e2e::logged_summary(temp.path);
    const std::string log = e2e::read_bytes(temp.path / "TARNLINK.LOG");
    size_t killed = 0;
    for (size_t at = log.find("Dupe killed by its Message-ID"); at != std::string::npos;
         at = log.find("Dupe killed by its Message-ID", at + 1))
      ++killed;
    if (run == 1) {
      EXPECT_NE(summary.find(" written 1880 dupes 0 "), std::string::npos) << summary;
      EXPECT_EQ(killed, 0u);
    } else {
      EXPECT_NE(summary.find(" written 0 dupes 1880 "), std::string::npos) << summary;
      // The log is read whole after both runs, yet 1880 is the second run's count alone, since the
      // first left none of these lines.
      EXPECT_EQ(killed, 1880u);
    }
    EXPECT_TRUE(fs::exists(temp.path / "SAMPLE.MID"));
  }
}

}  // namespace
