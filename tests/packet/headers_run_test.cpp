// HEADERS.DAT through whole conversion runs: the sections the reply packet gets for
// what the header rules did to each message, and the message ids beside the
// duplicate table from run to run.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/conversion_setup.h"
#include "packet/conversion.h"
#include "qwk_packet.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/transcript.h"

namespace tl {
namespace {

using mkqwk::QwkMessage;
using namespace std::string_literals;

// A header block has 25 characters for the subject, so this text can reach the reply whole only
// through a section.
const std::string kLong = "A subject that runs on well past twenty-five characters";

// A message of conference 1 (node conference 10) whose section names the long values.
QwkMessage message(const std::string& id = "<1@host.example>") {
  QwkMessage m;
  m.to = "Bob Reader";
  m.from = "Ann Writer";
  m.subject = kLong;
  m.conference = 1;
  m.body = "Hello there\xE3";
  // Tests below replace entries by index: 3 for Sender, 6 for Subject, 7 for To, so the order has
  // to stay. WhenImported and SenderIpAddr are here to be dropped; no expected section holds them.
  m.header_lines = {"Utf8 = false",       "Message-ID: " + id,       "WhenImported: 20260101 0000",
                    "Sender: Ann Writer", "SenderIpAddr: 192.0.2.7", "SenderNetAddr: HOSTNET",
                    "Subject: " + kLong,  "To: Bob Reader",          "Conference: 1"};
  // Entry 1 is the Message-ID line. Erasing it moves the later entries down by one, so those
  // indexes hold only for a message with an id.
  if (id.empty()) m.header_lines.erase(m.header_lines.begin() + 1);
  return m;
}

// Conversion runs on one test platform, with the archivers stood in for: the
// unzipper lists the packet's members and unpacks the one named, the zipper keeps
// what it was asked to pack.
struct Runs {
  // Files stay here from one run to the next, which is how a second run finds the histories and
  // kept output of the first.
  test::TestPlatform tp;
  test::Transcript display;
  std::vector<QwkMessage> messages;
  bool with_headers = true;
  std::optional<std::string> headers;  // HEADERS.DAT in place of the one made
  // A status other than 0 fails only the unpacking of HEADERS.DAT; MESSAGES.DAT is still unpacked.
  int headers_unzip_status = 0;
  int zip_status = 0;
  std::function<void(Context&)> set_up = [](Context&) {};
  // What the last run's zipper found.
  std::string msg;
  // No value means the zipper found no NODE.HDR, which is not the same as an empty one.
  std::optional<std::string> hdr;

  Runs() {
    tp.console.set_display(&display);
    // The text need not be a real packet, since unzip() builds the members from messages and does
    // not read this file.
    tp.write_file("HOST.QWK", "a packet");
    // The handler holds this and the console points at display, so a Runs has to stay where it was
    // built and not be copied or moved.
    tp.commands.handler = [this](const std::string& text, CommandReport& report) {
      if (text.starts_with("pkunzip")) return unzip(text, report);
      // Read before zip_status is looked at, so that msg and hdr also show what a failed packing
      // was given. After a good run the files are gone and these copies are what the tests
      // compare.
      msg = tp.exists("NODE.MSG") ? tp.read_file("NODE.MSG") : "";
      hdr = tp.exists("NODE.HDR") ? std::optional(tp.read_file("NODE.HDR")) : std::nullopt;
      if (zip_status != 0) return zip_status;
      tp.write_file("NODE.REP", "a reply packet");
      report.made = (tp.dir / "NODE.REP").string();
      return 0;
    };
  }

  int unzip(const std::string& text, CommandReport& report) {
    report.members = {"MESSAGES.DAT"};
    // The directory and the mixed case make the run recognise the member by its bare name in
    // either case before it asks for headers.dat.
    if (with_headers) report.members.push_back("sub/headers.DAT");
    const bool headers_asked = text.find("headers.dat") != std::string::npos;
    if (headers_asked && headers_unzip_status != 0) {
      report.reason = "pkunzip: damaged member headers.dat in HOST.qwk: bad CRC";
      return headers_unzip_status;
    }
    std::string dat = mkqwk::packet_header_block("Producer");
    // The same list feeds MESSAGES.DAT and the default HEADERS.DAT, so the offsets that name the
    // sections fit the headers.
    for (const QwkMessage& m : messages) dat += mkqwk::message_blocks(m);
    const std::string name = headers_asked ? "HEADERS.DAT" : "MESSAGES.DAT";
    tp.write_file(name, headers_asked ? headers.value_or(mkqwk::headers_dat(messages)) : dat);
    report.made = (tp.dir / name).string();
    return 0;
  }

  int run(Context& ctx) {
    ctx.door_id = "HOST";
    ctx.run.started = tp.clock.now();
    ctx.run.source_id = "HOST";
    ctx.run.target_id = "NODE";
    ctx.run.direction = Direction::input;
    ctx.run.origin_tag = "The Host BBS";
    ctx.run.sysop_name = "HOST OPERATOR";
    ctx.user_name = "ACCOUNT HOLDER";
    ctx.setup.max_size = 999;
    ctx.setup.conference_map = {{1, "10"}, {2, "20"}};
    // Called after the defaults above so that a case can override them, such as max_size 12 in
    // place of 999.
    set_up(ctx);
    // Cleared so that a run that ends before packing cannot show the files of the run before it.
    msg.clear();
    hdr.reset();
    return test::ending_status([&] { run_conversion(ctx); });
  }
  // Counters and settings start afresh with each new Context. A test that reads the counters
  // afterwards passes its own Context to the other overload.
  int run() {
    Context ctx(tp.platform());
    return run(ctx);
  }
};

// The byte offsets of the headers in a reply message file.
std::vector<std::string> header_offsets(const std::string& msg) {
  std::vector<std::string> names;
  // Skips the producer's block, then steps by the block count stored at offset 116, which includes
  // the header itself. A first message of 2 blocks gives [80], then 128 + 2 * 128 = 384, so [180].
  // The count has to be a number above zero, or the walk would throw or stand still.
  for (size_t at = 128; at + 128 <= msg.size();) {
    char name[32];
    std::snprintf(name, sizeof name, "[%zx]", at);
    names.emplace_back(name);
    at += 128 * std::stoul(msg.substr(at + 116, 6));
  }
  return names;
}

// The sections of a written HEADERS.DAT: their names, and their lines after it.
struct Sections {
  std::vector<std::string> names;
  std::vector<std::string> bodies;
};

Sections sections_of(const std::string& hdr) {
  Sections s;
  size_t at = 0;
  while (at < hdr.size()) {
    // A blank line closes a section. In "[80]\r\nTo: A\r\n\r\n" name_end is 4 and end is 11, so
    // the body is the 7 characters "To: A\r\n" and the next section starts at 15.
    const size_t name_end = hdr.find("\r\n", at);
    const size_t end = hdr.find("\r\n\r\n", at);
    // An unclosed section at the end is left out, so it shows up as a missing one when the lists
    // are compared.
    if (name_end == std::string::npos || end == std::string::npos) break;
    s.names.push_back(hdr.substr(at, name_end - at));
    s.bodies.push_back(hdr.substr(name_end + 2, end + 2 - name_end - 2));
    at = end + 4;
  }
  return s;
}

// Gives the form Sections::bodies has, each line with its CRLF and no blank line after the last,
// so the two compare directly.
std::string lines(std::initializer_list<std::string> keys) {
  std::string text;
  for (const std::string& key : keys) text += key + "\r\n";
  return text;
}

// Built from kLong at start-up, so it has to stay below it in this file. Conference is 10 because
// the map sends 1 there.
const std::string kPlain =
    lines({"Utf8 = false", "Message-ID: <1@host.example>", "Sender: Ann Writer",
           "SenderNetAddr: HOSTNET", "Subject: " + kLong, "To: Bob Reader", "Conference: 10"});

TEST(HeadersRun, EachWrittenHeaderGetsItsSectionRewrittenByTheSameRules) {
  auto with = [](auto change) {
    QwkMessage m = message();
    change(m);
    return m;
  };
  // Header and section are changed together, because a section that disagrees with its header is
  // dropped, as the damage test below shows.
  QwkMessage sysop = with([](QwkMessage& m) {
    m.from = "SYSOP";
    m.to = "SYSOP";
    m.header_lines[3] = "Sender: SYSOP";
    m.header_lines[7] = "To: SYSOP";
  });
  QwkMessage reply = with([](QwkMessage& m) {
    m.subject = "Re: " + kLong;
    m.header_lines[6] = "Subject: Re: " + kLong;
  });
  // Conference 9 is not in the map, so this message is not written. The one after it moves up from
  // [180] to [80], and its section has to be renamed to match.
  QwkMessage unmapped = with([](QwkMessage& m) { m.conference = 9; });
  // 3001 bytes fill 24 blocks, more than the 12 a part may have in the split case, and go out as
  // three parts.
  QwkMessage long_one = with([](QwkMessage& m) { m.body = std::string(3000, 'x') + "\xE3"; });
  struct Case {
    const char* name;
    std::vector<QwkMessage> messages;
    std::function<void(Context&)> set_up;
    std::vector<std::string> sections;
  } cases[] = {
      {"carried keys only, conference mapped", {message()}, [](Context&) {}, {kPlain}},
      {"SYSOP names in full",
       {sysop},
       [](Context&) {},
       {lines({"Utf8 = false", "Message-ID: <1@host.example>", "Sender: HOST OPERATOR",
               "SenderNetAddr: HOSTNET", "Subject: " + kLong, "To: HOST OPERATOR",
               "Conference: 10"})}},
      {"RE: taken off the long subject", {reply}, [](Context&) {}, {kPlain}},
      {"hostile door: the account's name, no net address",
       {message()},
       [](Context& ctx) { ctx.run.effective_door_type = kDoorHostile; },
       {lines({"Utf8 = false", "Message-ID: <1@host.example>", "Sender: ACCOUNT HOLDER",
               "Subject: " + kLong, "To: Bob Reader", "Conference: 10"})}},
      {"an unmapped message has none", {unmapped, message()}, [](Context&) {}, {kPlain}},
      {"the status message has none",
       {message()},
       [](Context& ctx) {
         // The status message adds a header of its own to the reply, so there are two headers but
         // one section.
         ctx.setup.status_save = kStatusMessageOn;
         ctx.setup.status_conference = 10;
       },
       {kPlain}},
      {"a saved duplicate: the dupe conference, no id",
       {message(), message()},
       [](Context& ctx) {
         ctx.run.dupe_checking = kDupesSaveInbound;
         ctx.setup.dupe_conference = 99;
       },
       {kPlain, lines({"Utf8 = false", "Sender: Ann Writer", "SenderNetAddr: HOSTNET",
                       "Subject: " + kLong, "To: Bob Reader", "Conference: 99"})}},
      {"split: a section per part, the id with part 1",
       {long_one},
       [](Context& ctx) { ctx.setup.max_size = 12; },
       {lines({"Utf8 = false", "Message-ID: <1@host.example>", "Sender: Ann Writer",
               "SenderNetAddr: HOSTNET", "Subject: " + kLong + " [1]", "To: Bob Reader",
               "Conference: 10"}),
        lines({"Utf8 = false", "Sender: Ann Writer", "SenderNetAddr: HOSTNET",
               "Subject: " + kLong + " [2]", "To: Bob Reader", "Conference: 10"}),
        lines({"Utf8 = false", "Sender: Ann Writer", "SenderNetAddr: HOSTNET",
               "Subject: " + kLong + " [3]", "To: Bob Reader", "Conference: 10"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runs r;
    r.messages = c.messages;
    r.set_up = c.set_up;
    ASSERT_EQ(r.run(), kStatusDone) << r.display.text;
    ASSERT_TRUE(r.hdr.has_value());
    const Sections s = sections_of(*r.hdr);
    EXPECT_EQ(s.bodies, c.sections);
    // The headers of the packet's messages come first; the status message's after.
    std::vector<std::string> offsets = header_offsets(r.msg);
    // Cuts off the status message's header. If the reply had too few headers, the empty names
    // added here would make the comparison fail.
    offsets.resize(c.sections.size());
    EXPECT_EQ(s.names, offsets) << "a section per written header, on it";
    // The whole list is compared, which also fixes the order of the commands and the name
    // HEADERS.DAT under which NODE.HDR is packed.
    EXPECT_EQ(r.tp.commands.texts,
              (std::vector<std::string>{
                  "pkunzip -o HOST.qwk  messages.dat >>tarnlink.log",
                  "pkunzip -o HOST.qwk  headers.dat >>tarnlink.log",
                  "pkzip -ex NODE.REP NODE.MSG NODE.HDR -as HEADERS.DAT >>TARNLINK.LOG"}));
    for (const char* gone : {"HEADERS.DAT", "NODE.HDR", "NODE.MSG"})
      EXPECT_FALSE(r.tp.exists(gone)) << gone;
    EXPECT_NE(r.display.text.find(" headers " + std::to_string(c.sections.size()) + " rep "),
              std::string::npos);
  }
}

// Damage costs only the sections it touches; a packet whose sections all fail
// goes out as it would without any.
TEST(HeadersRun, MisalignedAndDamagedSectionsAreDroppedAndCounted) {
  QwkMessage first = message(), second = message("<2@host.example>");
  second.body = "Another text\xE3";
  const std::string sound = mkqwk::headers_dat({first, second});
  // The first message takes 2 blocks after the producer's, so the second header lies at 3 * 128 =
  // 384, hex 180. Most cases damage the first section and keep this one sound.
  const std::string second_only = sound.substr(sound.find("[180]"));
  struct Case {
    const char* name;
    // The NUL case depends on a string that knows its length: its literal has the s suffix, as a
    // plain one would end at the NUL.
    std::string headers;
    size_t used;
    // With the same name twice, [80], [80] and [180] come in. Both [80] are dropped, not just the
    // second, which leaves 1 used and 2 dropped.
    std::string log;
  } cases[] = {
      {"a subject that is not the header's",
       "[80]\r\nSubject: Another subject\r\n\r\n" + second_only, 1,
       "HEADERS.DAT: 1 sections used, 1 dropped"},
      {"junk and a NUL byte", "[80]\r\nSender: Ann\0 Writer\r\n\r\n"s + second_only, 1,
       "HEADERS.DAT: 1 sections used, 1 dropped"},
      {"a name that is no offset, a section for no header",
       "[8x0]\r\nTo: Bob Reader\r\n\r\n" + second_only + "[999]\r\nTo: Nobody\r\n", 1,
       "HEADERS.DAT: 1 sections used, 2 dropped"},
      {"the same name twice", sound.substr(0, sound.find("[180]")) + sound, 1,
       "HEADERS.DAT: 1 sections used, 2 dropped"},
      {"nothing aligned", "[80]\r\nTo: Somebody else\r\n", 0,
       "HEADERS.DAT: 0 sections used, 1 dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runs r;
    r.messages = {first, second};
    r.headers = c.headers;
    ASSERT_EQ(r.run(), kStatusDone) << r.display.text;
    EXPECT_NE(r.tp.read_file("TARNLINK.LOG").find(c.log), std::string::npos)
        << r.tp.read_file("TARNLINK.LOG");
    if (c.used == 0) {
      EXPECT_FALSE(r.hdr.has_value());
      // No section survived, so there is no NODE.HDR and the command is the one for a packet
      // without sections.
      EXPECT_EQ(r.tp.commands.texts.back(), "pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG");
      continue;
    }
    ASSERT_TRUE(r.hdr.has_value());
    // The first message went out longer than it came, its trailer added.
    EXPECT_EQ(sections_of(*r.hdr).names, std::vector<std::string>{header_offsets(r.msg)[1]});
  }
}

// A packet without HEADERS.DAT is unpacked, converted and packed as it always was;
// one whose HEADERS.DAT cannot be unpacked goes as if it had none, the log says why.
TEST(HeadersRun, APacketWithoutHeadersDatGoesAsBefore) {
  Runs r;
  r.messages = {message(), message("<2@host.example>")};
  r.with_headers = false;
  ASSERT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.tp.commands.texts,
            (std::vector<std::string>{"pkunzip -o HOST.qwk  messages.dat >>tarnlink.log",
                                      "pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG"}));
  EXPECT_FALSE(r.hdr.has_value());
  // Checked before the second run, which logs a line with this name.
  EXPECT_EQ(r.tp.read_file("TARNLINK.LOG").find("HEADERS.DAT"), std::string::npos);
  // Copied because the next run() clears msg.
  const std::string reply = r.msg;

  r.with_headers = true;
  r.headers_unzip_status = 2;
  ASSERT_EQ(r.run(), kStatusDone);
  EXPECT_FALSE(r.hdr.has_value());
  EXPECT_EQ(r.msg, reply);
  EXPECT_NE(r.tp.read_file("TARNLINK.LOG")
                .find("HEADERS.DAT not unpacked (pkunzip: damaged member headers.dat in "
                      "HOST.qwk: bad CRC); the messages go without their sections"),
            std::string::npos);
}

TEST(HeadersRun, FailedPackingKeepsTheSectionsWithTheMessages) {
  Runs r;
  r.messages = {message()};
  r.zip_status = 12;
  // With duplicate checking on, a good run leaves a HOST.MID, so its absence below is due to the
  // failed packing.
  r.set_up = [](Context& ctx) { ctx.run.dupe_checking = kDupesKillAll; };
  EXPECT_EQ(r.run(), kStatusFailed);
  ASSERT_TRUE(r.tp.exists("NODE.HDR"));
  EXPECT_EQ(r.tp.read_file("NODE.HDR"), *r.hdr);
  // The display shows resolved paths, so a test directory reached through a link has to be
  // resolved too.
  const std::string dir = std::filesystem::canonical(r.tp.dir).string() + "/";
  EXPECT_NE(r.display.text.find("Can not zip " + dir + "NODE.REP: " + dir + "NODE.MSG and " + dir +
                                "NODE.HDR kept"),
            std::string::npos)
      << r.display.text;
  // Neither history moved on: the next run sees the same messages as new.
  EXPECT_FALSE(r.tp.exists("HOST.DUP"));
  EXPECT_FALSE(r.tp.exists("HOST.MID"));
  // The next run sets both aside before it starts its own.
  r.zip_status = 0;
  EXPECT_EQ(r.run(), kStatusDone);
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(r.tp.dir)) {
    const std::string name = entry.path().filename().string();
    // The closing dot keeps a plain NODE.MSG or NODE.HDR out of the count; one file of each kind
    // set aside makes 2.
    if (name.starts_with("NODE.MSG.") || name.starts_with("NODE.HDR.")) ++kept;
  }
  EXPECT_EQ(kept, 2u);
}

// With "Kill all Dupes": a message whose id came before is killed by it, whatever
// the key table holds by then; one that only looks like an earlier one (its key
// matches, its id differs) is written; one without an id is judged by its key.
TEST(HeadersRun, MessageIdsJudgeDuplicatesAcrossRuns) {
  Runs r;
  r.set_up = [](Context& ctx) { ctx.run.dupe_checking = kDupesKillAll; };
  QwkMessage other = message("<2@host.example>");
  other.body = "Another text\xE3";
  r.messages = {message(), other};
  ASSERT_EQ(r.run(), kStatusDone);
  ASSERT_TRUE(r.tp.exists("HOST.MID"));

  QwkMessage lookalike = message("<3@host.example>");
  QwkMessage no_id = message("");
  // Ids 1 and 2 are known from the first run and are killed; the message without an id has the key
  // of the first one and is killed by that. Id 3 is new, so it is written although its key
  // matches: 1 written, 3 duplicates.
  r.messages = {message(), lookalike, no_id, other};
  Context ctx(r.tp.platform());
  ASSERT_EQ(r.run(ctx), kStatusDone);
  EXPECT_EQ(ctx.run.messages_written, 1);
  EXPECT_EQ(ctx.run.duplicates_found, 3);
  ASSERT_TRUE(r.hdr.has_value());
  EXPECT_NE(r.hdr->find("Message-ID: <3@host.example>"), std::string::npos);
  const std::string log = r.tp.read_file("TARNLINK.LOG");
  EXPECT_NE(log.find("Dupe killed by its Message-ID in conference 10: <1@host.example>\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Dupe killed by its Message-ID in conference 10: <2@host.example>\r\n"),
            std::string::npos);
  // Killed messages are logged with their id, so the written one must not appear.
  EXPECT_EQ(log.find("<3@host.example>"), std::string::npos);
}

}  // namespace
}  // namespace tl
