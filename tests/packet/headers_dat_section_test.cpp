/*
 * Turns a parsed header section and a set of changes back into section text, and compares that
 * text line by line with what is expected. The input is a section of keys with values, a
 * SectionRewrite says what the conversion changed, and headers_dat_section joins the two under a
 * name made from the message's offset. The tests split the result at its line ends, so a missing
 * CR LF fails as well as a wrong value. The last test ties the long subject to the 25-byte subject
 * of the message header, as both must lose the same prefixes.
 */
#include "packet/headers_dat_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet/subject_rule.h"
#include "text/texts.h"

namespace tl::test {
namespace {

// A section as a HISPAMSX hub writes one, cut down: carried, dropped and per-hop keys.
HeaderSection hub_section() {
  // There is a Sender but no From here, and the Subject begins with "Re: ", so a plain rewrite
  // already has a prefix to remove. The 4001 under Conference must never reach the output: the
  // number comes from the rewrite.
  return HeaderSection{{
      {"Utf8", "false"},
      {"Format", "flowed"},
      {"Message-ID", "<1.dove-gen@example.org>"},
      {"In-Reply-To", "<0.dove-gen@example.org>"},
      {"WhenWritten", "20251231171900-0600  fe98"},
      {"WhenImported", "20260101023157+0100  103c"},
      {"ExportedFrom", "HUB dove-general 7709"},
      {"Sender", "Accession Longname"},
      {"SenderNetAddr", "VERT/PHARCYDE"},
      {"SenderIpAddr", "192.0.2.7"},
      {"SenderHostName", "host.example"},
      {"SenderProtocol", "NNTP"},
      {"Organization", "The Pharcyde"},
      {"Subject", "Re: Can't get anymore return values"},
      {"To", "Daryl Stout"},
      {"X-FTN-MSGID", "3581.dove-gen@723:1/0 2dbaf361"},
      {"X-FTN-PID", "Synchronet"},
      {"X-FTN-CHRS", "CP437 2"},
      {"Content-Type", "text/plain; charset=UTF-8"},
      {"DKIM-Signature", "v=1; a=rsa"},
      {"Editor", "fseditor"},
      {"Conference", "4001"},
  }};
}

// Splits strictly at CR LF. An empty line comes back as an empty string, and the CR LF at the very
// end adds no further line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    // EXPECT_NE reports but does not stop. Without the break, npos + 2 would wrap round to 1 and
    // the loop would start over without end.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The empty string at the end is the blank line that closes a section. Utf8 and Format are written
// with " = " and the other keys with ": ", so the separator is part of what is compared.
TEST(HeadersDatSection, CarriesItsKeysInTheirOrderAndDropsEveryOther) {
  SectionRewrite rewrite;
  rewrite.conference = 12;
  const std::string text = headers_dat_section(0x2280, hub_section(), rewrite);
  EXPECT_EQ(lines_of(text), (std::vector<std::string>{
                                "[2280]",
                                "Utf8 = false",
                                "Format = flowed",
                                "Message-ID: <1.dove-gen@example.org>",
                                "In-Reply-To: <0.dove-gen@example.org>",
                                "WhenWritten: 20251231171900-0600  fe98",
                                "Sender: Accession Longname",
                                "SenderNetAddr: VERT/PHARCYDE",
                                "Organization: The Pharcyde",
                                "Subject: Can't get anymore return values",
                                "To: Daryl Stout",
                                "X-FTN-MSGID: 3581.dove-gen@723:1/0 2dbaf361",
                                "X-FTN-PID: Synchronet",
                                "X-FTN-CHRS: CP437 2",
                                "Editor: fseditor",
                                "Conference: 12",
                                "",
                            }));
}

// The keys a rewrite leaves, in order, with their values.
std::vector<std::string> rewritten(const HeaderSection& section, const SectionRewrite& rewrite) {
  std::vector<std::string> lines = lines_of(headers_dat_section(0x80, section, rewrite));
  // Leaves out the section name at the front and the closing blank line. The text must have at
  // least those two lines, or the range would run backwards.
  return {lines.begin() + 1, lines.end() - 1};
}

TEST(HeadersDatSection, RewritesWhatTheConversionChanged) {
  const HeaderSection hub = hub_section();
  // Subject stands before From here, but the expected lines have Sender and From ahead of it: the
  // writer puts keys in its own order and does not follow the section's.
  const HeaderSection vision{{{"Message-ID", "<4.1@testbbs>"},
                              {"Subject", "(R)A long subject"},
                              {"To", "All"},
                              {"From", "Felonius Longname"}}};
  const HeaderSection utf8{{{"Utf8", "true"}, {"X-FTN-CHRS", "UTF-8 4"}}};
  // Has no Utf8 key, which counts as false. A character set that claims UTF-8, in small letters
  // too, would then contradict the body, so its line goes.
  const HeaderSection wrong_set{{{"X-FTN-CHRS", "utf-8 4"}}};
  // Gives each case the same starting point, conference 7 and a From out of the header, so that a
  // case shows just the change it is about. The parameter is auto because every lambda has a type
  // of its own.
  auto with = [](auto change) {
    SectionRewrite r;
    r.conference = 7;
    r.header_from = "HEADER FROM";
    change(r);
    return r;
  };
  struct Case {
    const char* what;
    // A reference, so the named sections above must outlive the table. The HeaderSection{} written
    // inside the braces lives as long as the table does.
    const HeaderSection& section;
    SectionRewrite rewrite;
    std::vector<std::string> expected;  // every line that names one of the keys below
    // The keys to look at, whether or not they are expected. A key listed here with no line in
    // expected must be absent from the output, which is how the cases show that an id or a net
    // address was dropped.
    std::vector<std::string> keys;
  } cases[] = {
      {"part 1 of a split keeps the ids",
       hub,
       with([](auto& r) { r.part_number = 1; }),
       {"Message-ID: <1.dove-gen@example.org>", "Subject: Can't get anymore return values [1]",
        "X-FTN-MSGID: 3581.dove-gen@723:1/0 2dbaf361"},
       {"Message-ID", "Subject", "X-FTN-MSGID"}},
      {"a later part has no id, and the whole part number",
       hub,
       with([](auto& r) { r.part_number = 12; }),
       {"In-Reply-To: <0.dove-gen@example.org>", "Subject: Can't get anymore return values [12]"},
       {"Message-ID", "In-Reply-To", "Subject", "X-FTN-MSGID"}},
      {"a saved duplicate has no id and its duplicate conference",
       hub,
       with([](auto& r) {
         // The flag removes the ids and does nothing to the conference. The caller has to set the
         // duplicate conference itself, as the next statement does.
         r.duplicate_saved = true;
         r.conference = 99;
       }),
       {"Conference: 99"},
       {"Message-ID", "X-FTN-MSGID", "Conference"}},
      {"the SYSOP rule on To and From",
       hub,
       with([](auto& r) {
         // This name has 27 bytes, more than the 25 of a header field, and must come out whole:
         // the section is where long names survive. Without a hostile door the net address stays
         // beside the new Sender.
         r.new_to = "Host Sysop With A Long Name";
         r.new_from = "Another Long Sysop Name";
       }),
       {"Sender: Another Long Sysop Name", "SenderNetAddr: VERT/PHARCYDE",
        "To: Host Sysop With A Long Name"},
       {"Sender", "SenderNetAddr", "To"}},
      {"a hostile door posts under the account and drops the net address",
       hub,
       with([](auto& r) {
         // The flag is what drops SenderNetAddr; the name itself still comes from new_from.
         // Setting one without the other gives half the result.
         r.hostile_door = true;
         r.new_from = "Account Name";
       }),
       {"Sender: Account Name"},
       {"Sender", "SenderNetAddr"}},
      {"From spelled From is written beside Sender, and rewritten with it",
       vision,
       with([](auto& r) { r.new_from = "Account Name"; }),
       {"Sender: Account Name", "From: Account Name", "Subject: A long subject"},
       {"Sender", "From", "Subject"}},
      {"no Sender or From: the header's From; no Utf8: false",
       HeaderSection{},
       with([](auto&) {}),
       {"Utf8 = false", "Sender: HEADER FROM", "Conference: 7"},
       {"Utf8", "Sender", "Subject", "To", "Conference"}},
      {"a UTF-8 set over a UTF-8 body stays",
       utf8,
       with([](auto&) {}),
       {"Utf8 = true", "X-FTN-CHRS: UTF-8 4"},
       {"Utf8", "X-FTN-CHRS"}},
      {"a UTF-8 set over a body that is not UTF-8 goes",
       wrong_set,
       with([](auto&) {}),
       {},
       {"X-FTN-CHRS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> named;
    for (const std::string& line : rewritten(c.section, c.rewrite)) {
      // Cuts at the first colon, equals sign or blank, so "Utf8 = false" gives "Utf8" and "To:
      // All" gives "To" whichever separator the line has.
      const std::string key = line.substr(0, line.find_first_of(":= "));
      for (const std::string& k : c.keys)
        if (k == key) named.push_back(line);
    }
    EXPECT_EQ(named, c.expected);
  }
}

// Values are held to 1000 bytes, and the part marker counts towards them: 996 bytes of subject and
// the 4 of " [3]". The CR and the LF in new_to each become a blank; left alone, the text after
// them would start a line with a semicolon.
TEST(HeadersDatSection, NoLineOfItsOwnCanBeReadAsASectionOrComment) {
  const std::string long_value(1500, 'v');
  // The two-byte character takes bytes 1000 and 1001, right across the limit, so the value has to
  // end one byte early at 999.
  std::string utf8_value = std::string(999, 'u') + "\xC3\xA9" + "tail";
  const HeaderSection section{{{"Utf8", "true"},
                               {"Organization", long_value},
                               {"Editor", utf8_value},
                               {"Subject", std::string(1200, 's')}}};
  SectionRewrite rewrite;
  rewrite.part_number = 3;
  rewrite.new_to = "[Name\r\n;with a line end";
  const std::vector<std::string> lines = lines_of(headers_dat_section(0x80, section, rewrite));
  for (size_t i = 1; i < lines.size(); ++i) {
    ASSERT_FALSE(!lines[i].empty() && (lines[i][0] == '[' || lines[i][0] == ';')) << lines[i];
  }
  // Finds just the keys written with ": ", and skips those two bytes after the key. An absent key
  // gives a text that matches no expected value, so the failure message names the cause.
  auto value_of = [&](const std::string& key) {
    for (const std::string& line : lines)
      if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return std::string("(missing)");
  };
  EXPECT_EQ(value_of("Organization"), std::string(1000, 'v'));
  // Not cut inside the two bytes of a UTF-8 character.
  EXPECT_EQ(value_of("Editor"), std::string(999, 'u'));
  EXPECT_EQ(value_of("Subject"), std::string(996, 's') + " [3]");
  EXPECT_EQ(value_of("To"), "[Name  ;with a line end");
}

// The digits carry no "0x" and no leading zeros, and an offset of 0 still gets one digit.
TEST(HeadersDatSection, NamesASectionByItsOffsetInLowerCaseHex) {
  EXPECT_EQ(section_name(0x80), "[80]");
  EXPECT_EQ(section_name(0x2280), "[2280]");
  EXPECT_EQ(section_name(0xabc00), "[abc00]");
  EXPECT_EQ(section_name(0), "[0]");
}

// The prefix needs its blank, so "RE:Hello" stays, and it counts at the start alone. A subject
// that is nothing but the prefix becomes empty.
TEST(SubjectRule, OneRuleForTheHeaderAndTheLongSubject) {
  struct Case {
    const char* subject;
    const char* expected;
  } cases[] = {
      {"RE: Hello", "Hello"},
      {"re: Hello", "Hello"},
      {"Re: (R)Hello", "Hello"},
      {"(R)RE: Hello", "RE: Hello"},
      {"(r)Hello", "(r)Hello"},
      {"RE:Hello", "RE:Hello"},
      {"RE: ", ""},
      {"Hello RE: x", "Hello RE: x"},
  };
  // The subjects here all fit in 25 bytes, so cutting before or after the rule gives the same
  // field. With a longer one it would not: a header cut first keeps 21 bytes of text behind "RE:
  // ".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    EXPECT_EQ(without_reply_prefixes(c.subject), c.expected);
    // The header's form: the same rule on the 25 bytes, filled to 25 again.
    EXPECT_EQ(fill_cut(without_reply_prefixes(fill_cut(c.subject, 25)), 25),
              fill_cut(c.expected, 25));
  }
}

}  // namespace
}  // namespace tl::test
