/*
 * Feeds section files from memory to a HeadersDatReader and checks which section each message
 * header gets. The reader goes through the file once: headers are asked for in rising offset
 * order, finish closes the run, and then the counts of used and dropped sections are read.
 * Handwritten files show how far damage spreads, a built packet shows that writer and reader agree
 * on offsets, and real packets are read, written again and read back. Before a section is handed
 * out, the To, From and Subject of the header are held against its long values, since a section at
 * the right offset may still belong to another message.
 */
#include "packet/headers_dat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packet/headers_dat_section.h"
#include "packet/subject_rule.h"
#include "qwk_packet.h"
#include "support/memory_input.h"
#include "support/tools.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl::test {
namespace {

using namespace std::string_literals;

// What a reader hands out for the headers asked for, in order: the section's
// Subject (or "-" for a section without one), "none" for no section.
struct Asked {
  std::vector<std::string> subjects;
  HeadersDatCounts counts;
};

// The offsets must rise, as a section the reader has passed does not come back. The empty names
// leave nothing to compare, so these cases turn on the offsets and the state of the file alone.
Asked ask(const std::string& file, const std::vector<int64_t>& offsets) {
  MemoryInput input(file);
  HeadersDatReader reader(input);
  Asked asked;
  for (int64_t offset : offsets) {
    std::optional<HeaderSection> section;
    EXPECT_EQ(reader.section_for(offset, {}, section), kNoError);
    // The key is asked for in small letters while the files spell it "Subject". The pointer leads
    // into section, so the text is copied out before the next round replaces it.
    const std::string* subject = section ? find_field(*section, "subject") : nullptr;
    asked.subjects.push_back(!section ? "none" : subject ? *subject : "-");
  }
  // finish has to come before counts: the sections behind the last header asked for are not
  // counted as dropped until then.
  EXPECT_EQ(reader.finish(), kNoError);
  asked.counts = reader.counts();
  return asked;
}

// Damage costs the section it stands in, and a bad name counts for the section it opens: with
// [80], [1g0] and [100] the first and last are still used and one is dropped. When [80] appears
// twice, neither can be relied on and dropped is 2. A section for a later header waits: asked for
// 0x80 while [180] is next, the reader gives none and keeps [180], and the [80] found after it is
// dropped as out of order.
TEST(HeadersDatReader, FindsTheSectionOfEachHeaderAndDropsOnlyWhatDamageTouches) {
  // Has a separator and so would be a proper line but for its length, which is 6 bytes over the
  // limit.
  const std::string long_line = "Junk: " + std::string(kMaxHeadersLine, 'x');
  struct Case {
    const char* what;
    // A std::string because one case has a NUL byte in its text. With the s suffix the literal
    // keeps its full length; as a plain pointer it would end at the NUL.
    std::string file;
    std::vector<int64_t> offsets;
    std::vector<std::string> subjects;
    // Both count sections, not headers. A header that finds no section adds to neither, so an
    // empty file ends with 0 and 0.
    int64_t used, dropped;
  } cases[] = {
      {"CR LF, both separators, blanks around values",
       "[80]\r\nUtf8 = false\r\nSubject:   Hello there  \r\n\r\n[100]\r\nsubject=Two\r\n",
       {0x80, 0x100},
       {"Hello there", "Two"},
       2,
       0},
      {"LF only, a name in capitals with leading zeros",
       "[0080]\nSubject: One\n[00A0]\nSubject: Two\n",
       {0x80, 0xa0},
       {"One", "Two"},
       2,
       0},
      {"a repeated key: the first counts",
       "[80]\r\nSubject: first\r\nSubject: second\r\n",
       {0x80},
       {"first"},
       1,
       0},
      {"a folded line continues its value",
       "[80]\r\nSubject: long\r\n\tand folded\r\nTo: x\r\n",
       {0x80},
       {"long and folded"},
       1,
       0},
      {"what comes before the first section belongs to none",
       "junk line\r\n\tfolded\r\n[80]\r\nSubject: One\r\n",
       {0x80},
       {"One"},
       1,
       0},
      {"comments and blank lines are no damage",
       "[80]\r\n; note\r\n   \r\nSubject: One\r\n",
       {0x80},
       {"One"},
       1,
       0},
      {"!eof ends the file",
       "[80]\r\nSubject: One\r\n!eof\r\n[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"One", "none"},
       1,
       0},
      {"a header without a section",
       "[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"none", "Two"},
       1,
       0},
      {"a junk line costs its section",
       "[80]\r\nSubject: One\r\nno separator here\r\n[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"none", "Two"},
       1,
       1},
      {"a folded line with no key before it",
       "[80]\r\n folded\r\nSubject: One\r\n[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"none", "Two"},
       1,
       1},
      {"a name that is not hex costs that section, not the one before",
       "[80]\r\nSubject: One\r\n[1g0]\r\nTo: x\r\n[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"One", "Two"},
       2,
       1},
      {"a name with text after it", "[80] x\r\nSubject: One\r\n", {0x80}, {"none"}, 0, 1},
      {"a repeated name costs both sections",
       "[80]\r\nSubject: One\r\n[80]\r\nSubject: Again\r\n[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"none", "Two"},
       1,
       2},
      {"a section between headers",
       "[80]\r\nSubject: One\r\n[100]\r\nSubject: Inside\r\n[180]\r\nSubject: Two\r\n",
       {0x80, 0x180},
       {"One", "Two"},
       2,
       1},
      {"a section out of order",
       "[180]\r\nSubject: Two\r\n[80]\r\nSubject: One\r\n",
       {0x80, 0x180},
       {"none", "Two"},
       1,
       1},
      {"a NUL byte costs its section",
       "[80]\r\nSubject: O\0e\r\n[100]\r\nSubject: Two\r\n"s,
       {0x80, 0x100},
       {"none", "Two"},
       1,
       1},
      {"a line over 64 KiB costs its section",
       "[80]\r\n" + long_line + "\r\nSubject: One\r\n[100]\r\nSubject: Two\r\n",
       {0x80, 0x100},
       {"none", "Two"},
       1,
       1},
      {"sections after the last header are dropped",
       "[80]\r\nSubject: One\r\n[100]\r\nTo: x\r\n",
       {0x80},
       {"One"},
       1,
       1},
      {"no line end at the end", "[80]\r\nSubject: One", {0x80}, {"One"}, 1, 0},
      {"an empty file", "", {0x80}, {"none"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Asked asked = ask(c.file, c.offsets);
    EXPECT_EQ(asked.subjects, c.subjects);
    EXPECT_EQ(asked.counts.used, c.used);
    EXPECT_EQ(asked.counts.dropped, c.dropped);
  }
}

// Too much content is cut and does not cost the section: a value of 5000 bytes is kept up to
// kKeptValueBytes, and of the 303 keys the first kKeptFields stay. Keys keep their spelling, and
// just the lookup ignores case.
TEST(HeadersDatReader, KeepsKeysInOrderFindsThemInAnyCaseAndBoundsWhatItKeeps) {
  std::string file =
      "[80]\r\nSender: Ann\r\nFORMAT = flowed\r\nSubject: " + std::string(5000, 's') + "\r\n";
  for (int i = 0; i < 300; ++i) file += "X-Key-" + std::to_string(i) + ": v\r\n";
  MemoryInput input(file);
  HeadersDatReader reader(input);
  std::optional<HeaderSection> section;
  ASSERT_EQ(reader.section_for(0x80, {}, section), kNoError);
  // Has to be an ASSERT: the lines below look into the section, which would not be there.
  ASSERT_TRUE(section);
  EXPECT_EQ(section->fields[0].key, "Sender");
  EXPECT_EQ(section->fields[1].key, "FORMAT");
  EXPECT_EQ(*find_field(*section, "format"), "flowed");
  EXPECT_EQ(find_field(*section, "Subject")->size(), kKeptValueBytes);
  EXPECT_EQ(section->fields.size(), kKeptFields);
}

// The second section has the right offset, but "Ann" does not begin "Somebody Else", so it is
// dropped. That is no error for the caller: the call still returns kNoError.
TEST(HeadersDatReader, DropsASectionWhoseNamesDoNotBeginItsLongValues) {
  const std::string file =
      "[80]\r\nSender: Ann Example\r\nTo: Bob\r\nSubject: A long subject\r\n"
      "[100]\r\nSender: Somebody Else\r\nSubject: Other\r\n";
  MemoryInput input(file);
  HeadersDatReader reader(input);
  std::optional<HeaderSection> section;
  // Filled to the width of a header field. The filling must not take part in the comparison, or
  // "Ann" with its blanks would not begin "Ann Example".
  const std::string to = mkqwk::fixed("Bob", 25), from = mkqwk::fixed("Ann", 25),
                    subject = mkqwk::fixed("A long", 25);
  ASSERT_EQ(reader.section_for(0x80, {to, from, subject}, section), kNoError);
  EXPECT_TRUE(section);
  ASSERT_EQ(reader.section_for(0x100, {to, from, subject}, section), kNoError);
  // The variable still held the first section when the call was made, so this also shows that the
  // reader empties it when it has nothing to give.
  EXPECT_FALSE(section);
  EXPECT_EQ(reader.counts().used, 1);
  EXPECT_EQ(reader.counts().dropped, 1);
}

// The header's text must be a beginning of the section's value, byte for byte, so "Hello" fails
// against both "Hel" and "hello world". Sender is taken before From, and From is not tried when
// Sender fails. A part marker replaced the last 3 bytes of the header's subject, so the 22 bytes
// before it are compared; "[x]" has no digit and counts as text, which then differs.
TEST(HeadersDatAlignment, HeaderNamesMustBeginTheLongValuesTheSectionHas) {
  auto section_of = [](std::vector<HeaderField> fields) { return HeaderSection{fields}; };
  // The text has 28 bytes and is cut to "A subject cut at twenty-f", which still begins the long
  // value.
  const std::string subject25 = mkqwk::fixed("A subject cut at twenty-five", 25);
  struct Case {
    const char* what;
    HeaderSection section;
    std::string to, from, subject;
    bool aligned;
  } cases[] = {
      {"plain cuts",
       section_of({{"Sender", "Ann Example"},
                   {"To", "All"},
                   {"Subject", "A subject cut at twenty-five characters"}}),
       "All", "Ann", subject25, true},
      {"From where there is no Sender", section_of({{"From", "Ann Example"}}), "", "Ann", "", true},
      {"Sender counts before From", section_of({{"Sender", "Bob"}, {"From", "Ann"}}), "", "Ann", "",
       false},
      {"a missing key is not tested", section_of({}), "Anyone", "Anybody", "Anything", true},
      {"a different To", section_of({{"To", "Bob"}}), "Ann", "", "", false},
      {"a long value shorter than the header", section_of({{"Subject", "Hel"}}), "", "", "Hello",
       false},
      {"case counts", section_of({{"Subject", "hello world"}}), "", "", "Hello", false},
      {"a part marker is left out",
       section_of({{"Subject", "A subject that was split by a gateway"}}), "", "",
       "A subject that was spl[2]", true},
      {"a bracket that is no part marker is not",
       section_of({{"Subject", "A subject that was split by a gateway"}}), "", "",
       "A subject that was spl[x]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string to = mkqwk::fixed(c.to, 25), from = mkqwk::fixed(c.from, 25),
                      subject = mkqwk::fixed(c.subject, 25);
    EXPECT_EQ(section_aligned(c.section, {to, from, subject}), c.aligned);
  }
}

// The sections of a built packet, found by walking its message file as the
// conversion reads it: every header's offset asked for, in order.
struct Walked {
  // Keyed by the offset of the message header. The map keeps the offsets sorted, so going through
  // it gives the sections in the order a section file needs.
  std::map<int64_t, HeaderSection> sections;
  HeadersDatCounts counts;
};

Walked walk(const std::string& messages, const std::string& headers) {
  MemoryInput input(headers);
  HeadersDatReader reader(input);
  Walked walked;
  // The first 128 bytes are the packet's own block, so the first message header is at 128, or
  // 0x80.
  for (size_t at = 128; at + 128 <= messages.size();) {
    const std::string_view header(messages.data() + at, 128);
    const int64_t blocks = read_number(header.substr(116, 6));
    // A count of zero would leave the position where it is and the loop would never end, so the
    // walk stops here.
    if (blocks <= 0) break;
    std::optional<HeaderSection> section;
    EXPECT_EQ(reader.section_for(
                  static_cast<int64_t>(at),
                  {header.substr(21, 25), header.substr(46, 25), header.substr(71, 25)}, section),
              kNoError);
    // Copied out, because the next round starts with an empty section.
    if (section) walked.sections[static_cast<int64_t>(at)] = *section;
    // The count includes the header's own block, so this lands on the next header: a count of 4 at
    // 0x80 leads to 0x280.
    at += 128 * static_cast<size_t>(blocks);
  }
  EXPECT_EQ(reader.finish(), kNoError);
  walked.counts = reader.counts();
  return walked;
}

// The message in the middle has no header lines and gets no section, so 2 sections are found for 3
// messages. The third is still reached at the right offset only if the blocks of the second are
// counted.
TEST(HeadersDatReader, ReadsTheSectionsThePacketBuilderWritesForItsMessages) {
  std::vector<mkqwk::QwkMessage> messages(3);
  messages[0].from = "Ann Example";
  messages[0].subject = "A subject longer than twenty-five characters";
  // 300 bytes need 3 blocks of 128, and with the header the message takes 4.
  messages[0].body = std::string(300, 'a');
  messages[0].header_lines = {"Sender: Ann Example",
                              "Subject: A subject longer than twenty-five characters"};
  messages[1].body = "short";
  messages[2].to = "Bob";
  messages[2].body = "x";
  messages[2].header_lines = {"To: Bob Longname"};
  std::string dat = mkqwk::packet_header_block("Producer");
  for (const auto& m : messages) dat += mkqwk::message_blocks(m);
  const Walked walked = walk(dat, mkqwk::headers_dat(messages));
  ASSERT_EQ(walked.sections.size(), 2u);
  EXPECT_EQ(*find_field(walked.sections.at(0x80), "Subject"),
            messages[0].header_lines[1].substr(9));
  // 0x80 + 4 blocks of the first message + 2 of the second.
  EXPECT_EQ(*find_field(walked.sections.at(0x80 + 6 * 128), "To"), "Bob Longname");
  EXPECT_EQ(walked.counts.dropped, 0);
}

// A member of a real packet, through Info-ZIP unzip; nullopt without the packet.
std::optional<std::string> sample_member(const std::string& packet, const std::string& member) {
  const std::filesystem::path path = std::filesystem::path(TARNLINK_SAMPLES_DIR) / packet;
  // No packet and no unzip are the same to the caller, so a machine without either skips the
  // samples and does not fail.
  if (!std::filesystem::exists(path) || !on_path("unzip")) return std::nullopt;
  // The -p option sends the member's bytes to standard output and nothing else, so the output can
  // be used as the file itself.
  ToolResult result = run_tool(path.parent_path(), {"unzip", "-p", path.string(), member});
  if (result.status != 0) return std::nullopt;
  return result.out;
}

// Counts a section once however many of its names are long. The limit of 25 is the width of a
// header field, in bytes, so these are the sections that hold more than the header can.
bool has_long_name(const HeaderSection& section) {
  for (const char* key : {"Sender", "From", "To", "Subject"}) {
    const std::string* value = find_field(section, key);
    if (value != nullptr && value->size() > 25) return true;
  }
  return false;
}

TEST(HeadersDatReader, AlignsEverySectionOfTheRealPackets) {
  struct Case {
    const char* packet;
    // Counts that belong to these very packets. With another sample under the same name they have
    // to be taken again.
    size_t sections, long_names, replies;
  } cases[] = {{"HISPAMSX.QWK", 1880, 703, 1121}, {"TESTBBS.QWK", 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet);
    const auto dat = sample_member(c.packet, "MESSAGES.DAT");
    const auto headers = sample_member(c.packet, "HEADERS.DAT");
    if (!dat || !headers) {
      std::printf("skipped: the real packet %s (or unzip) is not there\n", c.packet);
      continue;
    }
    const Walked walked = walk(*dat, *headers);
    EXPECT_EQ(walked.sections.size(), c.sections);
    EXPECT_EQ(walked.counts.used, static_cast<int64_t>(c.sections));
    EXPECT_EQ(walked.counts.dropped, 0);
    size_t long_names = 0, replies = 0;
    for (const auto& [offset, section] : walked.sections) {
      // Adds the bool as 0 or 1.
      long_names += has_long_name(section);
      replies += find_field(section, "In-Reply-To") != nullptr;
    }
    EXPECT_EQ(long_names, c.long_names);
    EXPECT_EQ(replies, c.replies);
    // Written again, every section leaves its per-hop, address and raw mail lines
    // behind and reads back whole.
    std::string written;
    // The sections must be written with rising offsets, or the reader would drop them as out of
    // order; the sorted map sees to that.
    for (const auto& [offset, section] : walked.sections) {
      SectionRewrite rewrite;
      rewrite.conference = 7;
      written += headers_dat_section(offset, section, rewrite);
    }
    // The last two entries are not keys. One finds a reply prefix left at the start of a Subject,
    // with the CR LF before it tying it to the start of a line; the other finds two blank lines in
    // a row, where a section closes with one.
    for (const char* gone :
         {"SenderIpAddr", "SenderHostName", "SenderProtocol", "WhenImported", "WhenExported",
          "ExportedFrom", "DKIM-Signature", "Content-Type", "\r\nSubject: Re: ", "\r\n\r\n\r\n"})
      EXPECT_EQ(written.find(gone), std::string::npos) << gone;
    // Against the headers as the subject rule writes them, they align again.
    std::string converted = *dat;
    // The sections written above have lost their "Re: ", so a header that still had it would no
    // longer begin the long subject and its section would be dropped. The rule is applied to the
    // 25 bytes at 71, and the result is filled to 25 again, so the offsets behind it do not move.
    for (const auto& [offset, section] : walked.sections) {
      const std::string subject = converted.substr(static_cast<size_t>(offset) + 71, 25);
      converted.replace(static_cast<size_t>(offset) + 71, 25,
                        fill_cut(without_reply_prefixes(subject), 25));
    }
    const Walked again = walk(converted, written);
    // The same number as in the first walk: nothing was lost in writing, and the offsets in the
    // new section names still lead to their headers.
    EXPECT_EQ(again.counts.used, static_cast<int64_t>(c.sections));
    EXPECT_EQ(again.counts.dropped, 0);
  }
}

}  // namespace
}  // namespace tl::test
