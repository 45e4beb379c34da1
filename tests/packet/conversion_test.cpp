#include "packet/conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/error_trap.h"
#include "core/formatters.h"
#include "packet/qwk_blocks.h"
#include "platform/program_end.h"
#include "support/test_context.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/transcript.h"
#include "text/numbers.h"

namespace tl {
namespace {

using test::body_blocks;
using test::fixed;
using test::header_block;
using test::HeaderFields;

// Kept as a separate string because a hex escape takes in all hex digits after it: a letter such
// as "a" written directly behind it would become part of the escape.
const std::string kE3 = "\xE3";

std::string tear_line() {
  std::string tear;
  make_tear_line(tear);
  return tear;
}

// The trailer of an input run on a friendly door for a message without an origin.
std::string origin_trailer() {
  return kE3 + tear_line() + " * Origin: The Host BBS" + kE3;
}

// The reply header the run writes for a message of the default fields.
std::string reply_header(int64_t conference, int64_t blocks, HeaderFields h = {}) {
  // The number field of a reply carries the target conference, and password and reference are
  // emptied whatever the source header held.
  h.number = " " + std::to_string(conference);
  h.password.clear();
  h.reference.clear();
  h.count = " " + std::to_string(blocks);
  // The conference is split low byte first: 10 gives 10 and 0, while 300 would give 44 and 1.
  h.conf_low = static_cast<unsigned char>(conference % 256);
  h.conf_high = static_cast<unsigned char>(conference / 256);
  h.net_tag = '*';
  return header_block(h);
}

// The count includes the header block, so 2 stands for one body block. Conference 1 is one that
// the Runner's map knows.
HeaderFields with_count(int64_t blocks, unsigned char conference = 1) {
  HeaderFields h;
  h.count = " " + std::to_string(blocks);
  h.conf_low = conference;
  return h;
}

// One conversion run on the test platform, with the archivers stood in for: the
// unzipper leaves `messages` as the message file, the zipper keeps a copy of the
// reply message file and makes the REP packet.
struct Runner {
  Runner() {
    Context& c = t.ctx;
    c.door_id = "HOST";
    c.run.started = t.tp.clock.now();
    c.run.source_id = "HOST";
    c.run.target_id = "NODE";
    c.run.direction = Direction::input;
    c.run.origin_tag = "The Host BBS";
    c.run.sysop_name = "HOST OPERATOR";
    c.setup.node_sysop = "NODE OPERATOR";
    c.setup.max_size = 999;
    c.setup.conference_map = {{1, "10"}, {2, "20"}};
    t.tp.console.set_display(&display);
    t.tp.write_file("HOST.QWK", "a packet");
    // Command texts that do not begin with "pkunzip" are taken for the zipper. The handler holds
    // this Runner's address, so the Runner must stay where it is until the run is over.
    t.tp.commands.handler = [this](const std::string& text, CommandReport& report) {
      if (text.starts_with("pkunzip")) {
        // Without messages no file appears and none is reported as made, whatever status is
        // returned.
        if (messages) t.tp.write_file("MESSAGES.DAT", *messages);
        if (messages) report.made = (t.tp.dir / "MESSAGES.DAT").string();
        return unzip_status;
      }
      // A reply that stays empty means that the zipper was not called or found no file under
      // msg_name; tests use this to tell that no reply was made.
      if (t.tp.exists(msg_name)) reply = t.tp.read_file(msg_name);
      // The screen is saved now because the run goes on to draw its ending over it. Rows count
      // from 1, so element 0 stays unused.
      for (int row = 1; row <= kScreenRows; ++row) screen_at_zip[row] = t.tp.row_text(row);
      if (make_rep) t.tp.write_file(rep_name, "a reply packet");
      if (make_rep) report.made = (t.tp.dir / rep_name).string();
      return zip_status;
    };
  }
  // A copy would carry a handler that still points at the first Runner.
  Runner(const Runner&) = delete;

  Context& ctx() { return t.ctx; }
  int run() {
    return test::ending_status([&] { run_conversion(t.ctx); });
  }

  test::TestContext t;
  test::Transcript display;
  // Empty until a test fills it in, which lets a test have the unzipper claim success and leave
  // nothing.
  std::optional<std::string> messages;
  int unzip_status = 0;
  int zip_status = 0;
  // Independent of zip_status, so success without a packet and failure with one can both be
  // played.
  bool make_rep = true;
  std::string msg_name = "NODE.MSG";
  std::string rep_name = "NODE.REP";
  std::optional<std::string> reply;                        // as the zipper found it
  std::array<std::string, kScreenRows + 1> screen_at_zip;  // rows 1..25
};

// The reply message file: the id block, then the messages.
std::string reply_file(const std::string& messages) {
  return fixed("NODE", 128) + messages;
}

TEST(ConversionRun, ConvertsASmallPacket) {
  Runner r;
  const std::string first_body = "Hello world" + kE3;
  const std::string b2 = fixed("First block of a longer one", 128);
  // This block is neither first nor last and holds an origin line, so the second reply ends with a
  // bare line end instead of the tear and origin lines.
  const std::string b3 = fixed("more text" + kE3 + " * Origin: Elsewhere (1:2/3)" + kE3, 128);
  // Filled with NULs where the reply must have blanks.
  const std::string b4 = fixed("Last" + kE3, 128, '\0');
  // Of four messages two get through: conference 9 is not in the map, and a count of 1 means a
  // header alone. The two blocks of the unmapped body must be skipped exactly, or the next header
  // would be read from the wrong place.
  r.messages = test::packet_header() +                                    //
               header_block(with_count(2)) + body_blocks(first_body) +    //
               header_block(with_count(3, 9)) + fixed("unmapped", 256) +  //
               header_block(with_count(1)) +                              // no body
               header_block(with_count(4, 2)) + b2 + b3 + b4;

  EXPECT_EQ(r.run(), kStatusDone);

  ASSERT_TRUE(r.reply.has_value());
  // Counts grow from 2 to 3 and from 4 to 5 by the added block, and conferences 1 and 2 become 10
  // and 20.
  EXPECT_EQ(*r.reply, reply_file(reply_header(10, 3) + fixed(first_body + origin_trailer(), 256) +
                                 reply_header(20, 5) + b2 + b3 + fixed("Last" + kE3 + kE3, 256)));
  EXPECT_EQ(r.t.tp.commands.texts,
            (std::vector<std::string>{"pkunzip -o HOST.qwk  messages.dat >>tarnlink.log",
                                      "pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG"}));
  // The unmapped message and the lone header are not counted as written.
  EXPECT_EQ(r.ctx().run.messages_written, 2);
  // HOST.DUP is absent because this run does not turn duplicate checking on.
  for (const char* gone : {"MESSAGES.DAT", "NODE.MSG", "TARNLINK.BUF", "HOST.DUP"}) {
    EXPECT_FALSE(r.t.tp.exists(gone)) << gone;
  }
  EXPECT_TRUE(r.t.tp.exists("NODE.REP"));
  EXPECT_EQ(r.t.tp.read_file("HOST.QWK"), "a packet");
  EXPECT_NE(r.display.text.find("HOST.QWK into NODE.REP\n"), std::string::npos);
  EXPECT_NE(r.display.text.find("Produced by a test"), std::string::npos);
  EXPECT_EQ(r.screen_at_zip[8].substr(6, 20), "ZIPing  2  messages.");
  EXPECT_EQ(r.screen_at_zip[10].substr(6, 21), "Process Time 00:00:00");
}

TEST(ConversionRun, OutputRunCommandsNameThePathsAndIds) {
  Runner r;
  std::filesystem::create_directories(r.t.tp.dir / "IN");
  std::filesystem::create_directories(r.t.tp.dir / "OUT");
  r.t.tp.write_file("IN/NODE.QWK", "a packet");
  // Paths carry their own closing backslash, since the program sets them directly before the file
  // name. The test itself uses the host's slashes for the same directories.
  r.ctx().paths.qwk_path = "IN\\";
  r.ctx().paths.rep_path = "OUT\\";
  r.ctx().run.direction = Direction::output;
  r.ctx().run.source_id = "NODE";
  r.ctx().run.target_id = "HOST";
  r.msg_name = "HOST.MSG";
  r.rep_name = "OUT/HOST.REP";
  // An output run reads the map backwards: the pair of 1 and "10" now leads from 10 to 1.
  r.messages = test::packet_header() + header_block(with_count(2, 10)) + body_blocks("Hi" + kE3);
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.t.tp.commands.texts,
            (std::vector<std::string>{"pkunzip -o IN\\NODE.qwk  messages.dat >>tarnlink.log",
                                      "pkzip -ex OUT\\HOST.REP HOST.MSG >>TARNLINK.LOG"}));
  ASSERT_TRUE(r.reply.has_value());
  EXPECT_EQ(r.reply->substr(0, 128), fixed("HOST", 128));
  // The low byte comes first, and the length 2 keeps the NUL high byte in the expected string.
  EXPECT_EQ(r.reply->substr(128 + 123, 2), std::string("\x01\x00", 2));  // node 10 is host 1
}

// The directory is resolved first, because the program reports resolved paths and a temporary
// directory may itself lie behind a link.
std::string host_path(const Runner& r, const std::string& name) {
  return (std::filesystem::canonical(r.t.tp.dir) / name).string();
}

// Only a packet missing from a QWK directory that exists is nothing to convert; a
// missing directory or a packet that cannot be read is a fault. Either way the
// syntax screen names the file tried, and no file is changed.
TEST(ConversionRun, PacketTestTellsNothingToDoFromAFault) {
  struct Case {
    const char* label;
    // Runs after the Runner has written HOST.QWK, so a case can take the packet away or replace
    // it.
    std::function<void(Runner&)> make;
    int status;
    int error;
    std::string tried;
  } cases[] = {
      {"no packet", [](Runner& r) { std::filesystem::remove(r.t.tp.dir / "HOST.QWK"); },
       kStatusNoPacket, 53, "HOST.QWK"},
      {"no QWK directory", [](Runner& r) { r.ctx().paths.qwk_path = "GONE\\"; }, kStatusFailed, 76,
       "GONE/HOST.QWK"},
      {"a directory in the packet's place",
       [](Runner& r) {
         std::filesystem::remove(r.t.tp.dir / "HOST.QWK");
         // The lower-case name shows that the report uses the spelling found on disk, not the one
         // the run was asked for.
         std::filesystem::create_directory(r.t.tp.dir / "host.qwk");
       },
       kStatusFailed, 75, "host.qwk"},
      {"a packet that cannot be opened",
       [](Runner& r) {
         r.t.tp.files.faults.push_back({test::Fault::Op::open_input, "HOST.QWK", 70});
       },
       kStatusFailed, 70, "HOST.QWK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Runner r;
    // Old files are planted to show that the packet is tested before the clean-up of an earlier
    // run: all three must still hold their old text afterwards.
    for (const char* name : {"TARNLINK.LOG", "NODE.REP", "NODE.MSG"})
      r.t.tp.write_file(name, "old");
    c.make(r);
    EXPECT_EQ(r.run(), c.status);
    EXPECT_TRUE(r.t.tp.commands.texts.empty());
    EXPECT_EQ(r.ctx().error.error_code, c.error);
    for (const char* name : {"TARNLINK.LOG", "NODE.REP", "NODE.MSG"}) {
      EXPECT_EQ(r.t.tp.read_file(name), "old") << name;
    }
    const std::string screen = r.t.tp.screen_text();
    EXPECT_NE(screen.find("]\n  file: " + host_path(r, c.tried) + "\n"), std::string::npos)
        << screen;
    // Only nothing to convert ends with a summary, and on the screen alone.
    EXPECT_EQ(test::summary_on_screen(r.t.tp),
              c.status == kStatusNoPacket
                  ? "TARNLINK summary: HOST I 2026-12-23 10:00:00 read 0 written 0 dupes 0 "
                    "unmapped 0 headers 0 rep none (no packet)"
                  : "");
  }
}

// The last run's own files go; mail it left (an untaken REP packet, a reply message
// file kept by a failed packing) is never deleted.
TEST(ConversionRun, RemovesTheLastRunsFilesAndKeepsItsMail) {
  Runner r;
  for (const char* name : {"TARNLINK.LOG", "MESSAGES.DAT", "CONTROL.DAT", "NODE.REP", "NODE.MSG"}) {
    r.t.tp.write_file(name, "old");
  }
  // A packet header alone gives no message, so nothing is packed and the old NODE.REP is not
  // replaced.
  r.messages = test::packet_header();
  EXPECT_EQ(r.run(), kStatusDone);
  for (const char* gone : {"MESSAGES.DAT", "CONTROL.DAT", "NODE.MSG"}) {
    EXPECT_FALSE(r.t.tp.exists(gone)) << gone;
  }
  EXPECT_EQ(r.t.tp.read_file("TARNLINK.LOG").rfind("TARNLINK summary: ", 0), 0u)
      << "the old log went, the summary is this run's";
  EXPECT_EQ(r.t.tp.read_file("NODE.REP"), "old");
  // The old NODE.MSG is renamed rather than deleted, and its new path is kept here for the
  // summary.
  ASSERT_EQ(r.ctx().run.set_aside.size(), 1u);
  const std::filesystem::path kept = r.ctx().run.set_aside[0];
  EXPECT_EQ(kept.parent_path(), std::filesystem::canonical(r.t.tp.dir));
  // Just the start of the name is fixed; the ending is left open so that the test does not depend
  // on how it is chosen.
  EXPECT_EQ(kept.filename().string().rfind("NODE.MSG.", 0), 0u) << kept;
  EXPECT_EQ(r.t.tp.read_file(kept.filename().string()), "old");
  EXPECT_NE(r.display.text.find("Kept the NODE.MSG of an earlier run as " + kept.string() + "\n"),
            std::string::npos)
      << r.display.text;
  EXPECT_TRUE(test::summary_on_screen(r.t.tp).ends_with(" kept " + kept.string()));
}

TEST(ConversionRun, PacketWithoutMessagesMakesNoReply) {
  Runner r;
  // A blank block where a header is due ends the messages, so the file counts as sound though
  // nothing is in it.
  r.messages = test::packet_header() + std::string(128, ' ');
  // With checking on, a missing HOST.DUP shows that a run without messages saves no history
  // either.
  r.ctx().run.dupe_checking = 1;
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);  // nothing to pack
  for (const char* gone : {"NODE.MSG", "NODE.REP", "HOST.DUP"}) {
    EXPECT_FALSE(r.t.tp.exists(gone)) << gone;
  }
}

// The run names the packet on disk and shows the reason the unzipper reported,
// pointing at TARNLINK.LOG only when the reason reached it; a command that says it
// succeeded but made no message file fails too.
TEST(ConversionRun, FailedUnzipEndsTheRunAndSaysWhy) {
  struct Case {
    int status;
    bool leaves_file;
    std::string reason;  // as the unzipper reports it
    bool logged;
    std::string says;  // after "Can not unzip <packet>"
  } cases[] = {
      {1, true, "pkunzip: cannot write MESSAGES.DAT: disk full", false,
       ": pkunzip: cannot write MESSAGES.DAT: disk full"},
      {Commands::kCannotRun, false, "Bad command or file name: pkunzip (not found)", true,
       ": Bad command or file name: pkunzip (not found); see TARNLINK.LOG"},
      {2, false, "unzip ended with status 2", true,
       ": unzip ended with status 2; see TARNLINK.LOG"},
      {0, false, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Runner r;
    r.ctx().run.dupe_checking = 1;
    r.unzip_status = c.status;
    // A failed unzipper may leave a message file that looks usable. It must not be converted, as
    // nothing tells whether it is complete.
    if (c.leaves_file) {
      r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi");
    }
    auto stand_in = r.t.tp.commands.handler;
    // The first handler is copied before it is replaced, and the new one calls it after filling in
    // the reason. The case and the Runner are both used through addresses and live until the run
    // has ended.
    r.t.tp.commands.handler = [&c, stand_in](const std::string& text, CommandReport& report) {
      report.reason = c.reason;
      report.reason_logged = c.logged;
      return stand_in(text, report);
    };
    EXPECT_EQ(r.run(), kStatusFailed);
    EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);
    EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
    EXPECT_FALSE(r.t.tp.exists("HOST.DUP"));
    // The same sentence must appear on the display and, in brackets, in the summary. With status 0
    // and no file there is no reason to add, so it ends with the packet's name.
    const std::string line = "Can not unzip " + host_path(r, "HOST.QWK") + c.says;
    EXPECT_NE(r.display.text.find(line + "\n"), std::string::npos) << r.display.text;
    EXPECT_TRUE(test::summary_on_screen(r.t.tp).ends_with(" rep none (failed: " + line + ")"))
        << test::summary_on_screen(r.t.tp);
  }
}

TEST(ConversionRun, FailedZipKeepsTheReplyMessages) {
  struct Case {
    int status;
    bool makes_rep;
  } cases[] = {{12, true}, {Commands::kCannotRun, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Runner r;
    // Saving the keys after a failed packing would make the next run drop these messages as
    // duplicates although they were not delivered, so HOST.DUP must not appear.
    r.ctx().run.dupe_checking = 1;
    r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
    r.zip_status = c.status;
    r.make_rep = c.makes_rep;
    EXPECT_EQ(r.run(), kStatusFailed);
    ASSERT_TRUE(r.t.tp.exists("NODE.MSG"));
    EXPECT_EQ(r.t.tp.read_file("NODE.MSG"), *r.reply);
    // The id block, the header, the source body block and the added one: 4 blocks.
    EXPECT_EQ(r.reply->size(), 4 * 128u);
    EXPECT_FALSE(r.t.tp.exists("HOST.DUP"));
    EXPECT_NE(r.display.text.find("Can not zip " + host_path(r, "NODE.REP") + ": " +
                                  host_path(r, "NODE.MSG") + " kept\n"),
              std::string::npos)
        << r.display.text;
  }
}

// Message files that end badly: filler ends the messages quietly; damage ends them
// too, after the messages before it, and is said (65, where, and in the summary).
TEST(ConversionRun, DamagedMessageFiles) {
  // Two blocks long. Behind the packet header's 128 bytes a message following this one starts at
  // 128 + 256 = 384, which is the position the summary gives for a damaged second message.
  const std::string one = header_block(with_count(2)) + body_blocks("One" + kE3);
  const std::string one_out = reply_header(10, 3) + fixed("One" + kE3 + origin_trailer(), 256);
  // Puts raw text in the count field, which with_count could not produce.
  const auto counted = [](const std::string& count) {
    HeaderFields h = with_count(2);
    h.count = count;
    return header_block(h);
  };
  // 60 + 8 + 60 bytes make one full block of mixed filler.
  const std::string filler = std::string(60, '\0') + std::string(8, '\x1A') + std::string(60, ' ');
  // Where a sound message stands behind the bad header, it must not turn up in the reply, as
  // reading does not resume. A tail shorter than a header (100 bytes) ends quietly, but 200 bytes
  // are a whole header with 72 bytes of its body and count as damage. Unmapped messages are held
  // to the same rule although they would not be converted.
  struct Case {
    const char* name;
    std::string packet;
    std::optional<std::string> reply;  // none: no reply was made
    std::string damaged;               // where the summary says it is, if anywhere
  } cases[] = {
      {"blank header ends the messages", one + std::string(128, ' ') + one, one_out, ""},
      {"filler of NULs and 0x1A ends the messages", one + filler + one, one_out, ""},
      {"short header ends the messages", one + one.substr(0, 100), one_out, ""},
      {"a count with leading zeros", counted("000002") + body_blocks("One" + kE3), one_out, ""},
      {"a count that is not a number", one + counted("ZZ9") + one, one_out, "2 byte 384"},
      {"a negative count", one + counted("-2") + one, one_out, "2 byte 384"},
      {"a count of zero", one + counted("0") + one, one_out, "2 byte 384"},
      {"a count with a blank inside", one + counted(" 1 2") + one, one_out, "2 byte 384"},
      {"a blank count", one + counted("") + one, one_out, "2 byte 384"},
      {"blocks cut short by the end of the file",
       one + header_block(with_count(5)) + fixed("Body", 128) + "Partial text", one_out,
       "2 byte 384"},
      {"a last block cut short", one + one.substr(0, 200), one_out, "2 byte 384"},
      {"a huge block count", one.substr(0, 116) + "999999" + one.substr(122), std::nullopt,
       "1 byte 128"},
      {"a header without body", one + header_block(with_count(3)), one_out, "2 byte 384"},
      {"only a header without body", header_block(with_count(3)), std::nullopt, "1 byte 128"},
      {"unmapped message cut short", one + header_block(with_count(40, 9)) + fixed("x", 300),
       one_out, "2 byte 384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runner r;
    r.messages = test::packet_header() + c.packet;
    // Messages before the damage are still packed, so the status tells a damaged file apart from a
    // failed run.
    EXPECT_EQ(r.run(), c.damaged.empty() ? kStatusDone : kStatusDamaged);
    if (c.reply) {
      ASSERT_TRUE(r.reply.has_value());
      EXPECT_EQ(*r.reply, reply_file(*c.reply));
    } else {
      EXPECT_FALSE(r.reply.has_value());
      EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
    }
    const std::string summary = test::summary_on_screen(r.t.tp);
    if (c.damaged.empty()) {
      EXPECT_EQ(summary.find("damaged"), std::string::npos) << summary;
    } else {
      EXPECT_TRUE(summary.ends_with(" damaged at message " + c.damaged)) << summary;
      EXPECT_TRUE(r.t.tp.read_file("TARNLINK.LOG").ends_with(summary + "\r\n"));
    }
  }
}

// The message the damage falls in is neither written nor keyed, so the whole one in
// a packet fetched again is not dropped as its duplicate; those before it are saved.
// The report goes below the message window, or among the one-line messages.
TEST(ConversionRun, DamagedMessageIsNeitherWrittenNorKeyed) {
  // The first value is spelled as int64_t because both elements of the list need one type.
  for (const int64_t windows : {int64_t{0}, kWindowOff}) {
    SCOPED_TRACE(windows);
    Runner r;
    r.ctx().run.dupe_checking = 1;
    r.ctx().setup.windows = windows;
    const std::string one = header_block(with_count(2)) + body_blocks("One" + kE3);
    // The header promises 7 blocks and 2 are there. The file is 128 + 256 + 256 = 640 bytes, of
    // which the 256 from byte 384 on are not converted.
    r.messages = test::packet_header() + one + header_block(with_count(7)) + fixed("Body", 128);
    EXPECT_EQ(r.run(), kStatusDamaged);
    ASSERT_TRUE(r.t.tp.exists("HOST.DUP"));
    const std::string dup = r.t.tp.read_file("HOST.DUP");
    // Two lines of heading, then one key per slot, the empty slots empty.
    size_t keys = 0;
    // Starts behind the second CR LF and steps from line to line, counting those that are not
    // empty. It relies on the last line ending in CR LF too.
    for (size_t at = dup.find("\r\n", dup.find("\r\n") + 2) + 2; at < dup.size();) {
      const size_t end = dup.find("\r\n", at);
      if (end > at) ++keys;
      at = end + 2;
    }
    // The one key belongs to message 1.
    EXPECT_EQ(keys, 1u) << dup;
    EXPECT_TRUE(r.t.tp.exists("NODE.REP"));
    const std::string report[] = {"MESSAGES.DAT is damaged at message 2, byte 384:",
                                  "its 7 blocks run past the end of the file",
                                  "Not converted: message 2 on, 256 of the file's 640 bytes",
                                  "  file: " + host_path(r, "HOST.QWK")};
    // Without windows the report is four lines in a row on the display; otherwise it has fixed
    // places on rows 21 to 24, read as they stood when the zipper ran.
    if (windows == kWindowOff) {
      std::string lines;
      for (const std::string& line : report) lines += line + "\n";
      EXPECT_NE(r.display.text.find(lines), std::string::npos) << r.display.text;
    } else {
      for (int row = 21; row <= 24; ++row) {
        EXPECT_TRUE(r.screen_at_zip[row].starts_with(report[row - 21])) << r.screen_at_zip[row];
      }
    }
    EXPECT_TRUE(test::summary_on_screen(r.t.tp).ends_with(" rep " + host_path(r, "NODE.REP") +
                                                          " damaged at message 2 byte 384"));
  }
}

TEST(ConversionRun, LooksForOriginLinesFromTheSecondBodyBlockOn) {
  const std::string origin = kE3 + " * Origin: Elsewhere" + kE3;
  // Blocks are searched one at a time, together with the line end before the origin line. In the
  // last case that line end is byte 128 of one block and the text starts the next, so neither
  // block holds the whole pattern.
  struct Case {
    const char* name;
    std::string body;
    bool found;
  } cases[] = {
      {"in the first body block", fixed(origin, 128) + fixed("end", 128), false},
      {"in a middle block", fixed("a", 128) + fixed(origin, 128) + fixed("end", 128), true},
      {"in the last block", fixed("a", 128) + fixed("end" + origin, 128), true},
      {"across two blocks",
       fixed("a", 128) + fixed("", 127) + kE3 + fixed(" * Origin: Elsewhere", 128) +
           fixed("end", 128),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runner r;
    // The body must be a multiple of 128 bytes: 256 bytes give a count of 3.
    const int64_t blocks = 1 + static_cast<int64_t>(c.body.size() / 128);
    r.messages = test::packet_header() + header_block(with_count(blocks)) + c.body;
    EXPECT_EQ(r.run(), kStatusDone);
    ASSERT_TRUE(r.reply.has_value());
    // The run adds its own origin line just when it found none, so a missing own line means that
    // one was found.
    EXPECT_EQ(r.reply->find(" * Origin: The Host BBS") == std::string::npos, c.found);
  }
}

TEST(ConversionRun, StatusMessageComesLastOnInputRuns) {
  for (const Direction direction : {Direction::input, Direction::output}) {
    SCOPED_TRACE(direction_letter(direction));
    Runner r;
    r.ctx().run.direction = direction;
    // Mapping 1 to 1 lets the same packet serve both directions.
    r.ctx().setup.conference_map = {{1, "1"}};
    r.ctx().setup.status_save = 1;
    r.ctx().setup.status_conference = 99;
    r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
    EXPECT_EQ(r.run(), kStatusDone);
    ASSERT_TRUE(r.reply.has_value());
    if (direction == Direction::output) {
      EXPECT_EQ(r.reply->size(), (1 + 3) * 128u);
      continue;
    }
    // The status message adds 2 blocks, a header and one body block without an added one, behind
    // the id block and the 3 blocks of the converted message.
    ASSERT_EQ(r.reply->size(), (1 + 3 + 2) * 128u);
    EXPECT_EQ(r.reply->substr(4 * 128 + 71, 25), fixed("Network Import Status", 25));
    // The status message counts itself: one converted message and this one make 2.
    EXPECT_EQ(r.reply->substr(5 * 128, 20), " 2 Messages  0 Dupes");
  }
}

TEST(ConversionRun, PackingShowsTheDuplicateCount) {
  Runner r;
  r.ctx().run.dupe_checking = 1;
  const std::string one = header_block(with_count(2)) + body_blocks("Same" + kE3);
  // The first of three equal messages passes and the other two are duplicates, so one reply
  // message of 3 blocks remains.
  r.messages = test::packet_header() + one + one + one;
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.screen_at_zip[9].substr(6, 9), " 2  Dupes");
  ASSERT_TRUE(r.reply.has_value());
  EXPECT_EQ(r.reply->size(), (1 + 3) * 128u);
  EXPECT_NE(r.display.text.find("Saving HOST Dupe File\n"), std::string::npos);
  EXPECT_TRUE(r.t.tp.exists("HOST.DUP"));
}

TEST(ConversionRun, MessagesMappedBeyondTwoBytesAreLeftOutWithANote) {
  Runner r;
  // The header has two bytes for a conference, so 65535 is the highest that fits and 70000 has to
  // be refused rather than cut to its low bytes.
  r.ctx().setup.conference_map = {{1, "70000"}, {2, "2"}};
  r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_FALSE(r.reply.has_value());
  // A map entry that cannot be used counts as unmapped, and a run that leaves its only message out
  // this way still ends as done.
  EXPECT_EQ(r.ctx().run.unmapped, 1);
  EXPECT_NE(r.display.text.find("Conf# 70000 does not fit a QWK header"), std::string::npos)
      << r.display.text;
}

TEST(ConversionRun, DuplicatesForAConferenceBeyondTwoBytesAreLeftOut) {
  Runner r;
  r.ctx().run.dupe_checking = 2;
  r.ctx().setup.dupe_conference = 70000;
  const std::string one = header_block(with_count(2)) + body_blocks("Same" + kE3);
  r.messages = test::packet_header() + one + one + one;
  EXPECT_EQ(r.run(), kStatusDone);
  ASSERT_TRUE(r.reply.has_value());
  EXPECT_EQ(r.reply->size(), (1 + 3) * 128u);
  // The duplicates are counted although their own conference number does not fit and they cannot
  // be saved there.
  EXPECT_EQ(r.ctx().run.duplicates_found, 2);
  EXPECT_NE(r.display.text.find("70000"), std::string::npos);
}

TEST(ConversionRun, WorkFileFailuresStopTheRun) {
  struct Case {
    test::Fault fault;
    size_t commands;  // the work file is opened before the unzipper runs
  };
  const Case cases[] = {
      {{test::Fault::Op::create, "TARNLINK.BUF", kErrPermission}, 0},
      {{test::Fault::Op::write, "TARNLINK.BUF", kErrDeviceIo, 128}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault.op));
    Runner r;
    r.t.tp.files.faults.push_back(c.fault);
    // Three body blocks put two in the work file, as the last one goes around it. The write fault
    // at byte 128 therefore lets the first through and strikes the second.
    r.messages = test::packet_header() + header_block(with_count(4)) + fixed("a", 384);
    EXPECT_EQ(r.run(), kStatusFailed);
    EXPECT_EQ(r.ctx().error.error_text, "Check Work Drive. Can't Write Buffer");
    // A work file that cannot be created stops the run before any command; one that fails later
    // leaves the unzipper as the single command run.
    EXPECT_EQ(r.t.tp.commands.texts.size(), c.commands);
  }
}

TEST(ConversionRun, ReplyFileThatDoesNotCloseIsNotPacked) {
  Runner r;
  r.t.tp.files.faults.push_back({test::Fault::Op::close, "NODE.MSG", kErrDeviceIo});
  r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
  EXPECT_EQ(r.run(), kStatusFailed);
  // The unzipper is the one command seen. An unsuccessful close may mean lost data, so the file is
  // neither packed nor given its final name.
  EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);
  EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
}

// Looks for the start of the name, as what follows ".tmp" differs from run to run.
bool holds_temporary_of(const test::TestPlatform& tp, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(tp.dir)) {
    if (entry.path().filename().string().starts_with(name + ".tmp")) return true;
  }
  return false;
}

// The reply message file takes its own name only once it is whole: a run that
// stops halfway leaves no NODE.MSG that a later run would keep as an earlier run's
// mail, and what a killed run left under the temporary name is swept as litter.
TEST(ConversionRun, ReplyMessagesTakeTheirNameOnlyWhenWhole) {
  const std::string one = header_block(with_count(2)) + body_blocks("Hi" + kE3);
  {
    Runner r;
    // The id block and one reply message take 4 blocks, so the fault strikes when a whole message
    // is already on disk. Even then the file must not get its name.
    r.t.tp.files.faults.push_back({test::Fault::Op::write, "NODE.MSG", kErrDeviceIo, 4 * 128});
    r.messages = test::packet_header() + one + one + one;
    EXPECT_EQ(r.run(), kStatusFailed);
    EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
    EXPECT_FALSE(holds_temporary_of(r.t.tp, "NODE.MSG"));
  }
  Runner r;
  // The name holds the id of a process that has ended, which marks the file as belonging to no run
  // still at work.
  const std::string left = "NODE.MSG.tmp" + std::to_string(test::ended_process_id()) + "-3";
  r.t.tp.write_file(left, "half a reply");
  r.messages = test::packet_header() + one;
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_FALSE(r.t.tp.exists(left));
  // The leftover is deleted, not set aside as mail.
  EXPECT_TRUE(r.ctx().run.set_aside.empty());
  EXPECT_EQ(r.reply->size(), 4 * 128u) << "packed whole under its own name";
}

// The last screen and the log end with one line that counts what the run did.
TEST(RunSummary, CountsWhatWasReadWrittenAndLeftOut) {
  Runner r;
  r.ctx().run.dupe_checking = 1;
  r.ctx().setup.status_save = 1;
  r.ctx().setup.status_conference = 99;
  const std::string one = header_block(with_count(2)) + body_blocks("Same" + kE3);
  HeaderFields other = with_count(2, 2);
  other.from = "JANE ROE";
  // Five are read: two equal ones, one for conference 2, one unmapped and a header alone. The lone
  // header shows up in no other count. Written are the first, the one for conference 2 and the
  // status message, which makes 3.
  r.messages = test::packet_header() + one + one + header_block(other) +
               body_blocks("Other" + kE3) + header_block(with_count(2, 5)) +
               body_blocks("Not mapped" + kE3) + header_block(with_count(1));
  EXPECT_EQ(r.run(), kStatusDone);
  // One written twice is a duplicate; the status message counts as written.
  const std::string line =
      "TARNLINK summary: HOST I 2026-12-23 10:00:00 read 5 written 3 dupes 1 "
      "unmapped 1 headers 0 rep " +
      host_path(r, "NODE.REP");
  EXPECT_EQ(test::summary_on_screen(r.t.tp), line);
  EXPECT_EQ(r.t.tp.read_file("TARNLINK.LOG"), line + "\r\n");
}

TEST(RunSummary, SaysWhyNoPacketWasMade) {
  struct Case {
    const char* label;
    std::function<void(Runner&)> make;
    int status;
    // A function rather than a string, because the paths in the text depend on the Runner's own
    // directory, which does not exist yet when the table is built.
    std::function<std::string(const Runner&)> rep;
  } cases[] = {
      {"no message written", [](Runner& r) { r.messages = test::packet_header(); }, kStatusDone,
       [](const Runner&) { return std::string("none (no message written)"); }},
      {"a fatal stop",
       [](Runner& r) {
         r.t.tp.files.faults.push_back({test::Fault::Op::create, "NODE.MSG", 70});
       },
       kStatusFailed,
       [](const Runner& r) {
         return "none (failed: 70 Permission Denied: " + host_path(r, "NODE.MSG") + ")";
       }},
      {"a failed packing", [](Runner& r) { r.zip_status = 12; }, kStatusFailed,
       [](const Runner& r) {
         return "none (failed: Can not zip " + host_path(r, "NODE.REP") + ": " +
                host_path(r, "NODE.MSG") + " kept)";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Runner r;
    r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
    // Comes after the default messages are set, so that a case can replace them.
    c.make(r);
    EXPECT_EQ(r.run(), c.status);
    const std::string summary = test::summary_on_screen(r.t.tp);
    EXPECT_TRUE(summary.ends_with(" rep " + c.rep(r))) << summary;
    EXPECT_TRUE(r.t.tp.read_file("TARNLINK.LOG").ends_with(summary + "\r\n"));
  }
}

// The log is appended to as a file of its own: never through a link in its place,
// and a log that cannot be written leaves the summary on the screen.
TEST(RunSummary, NeverWritesThroughALinkInTheLogsPlace) {
  Runner r;
  r.messages = test::packet_header();
  auto stand_in = r.t.tp.commands.handler;
  r.t.tp.commands.handler = [&r, stand_in](const std::string& text, CommandReport& report) {
    // The link is laid while the unzipper runs, since the run deletes an old log at its start and
    // would take an earlier link with it. Its target does not exist, so writing through the link
    // would create it and be noticed. The packet has no messages, so the handler is called once
    // and the link is made once.
    std::filesystem::create_symlink(r.t.tp.dir / "elsewhere.txt", r.t.tp.dir / "TARNLINK.LOG");
    return stand_in(text, report);
  };
  // Being unable to write the log does not change how the run ends.
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_FALSE(r.t.tp.exists("elsewhere.txt"));
  EXPECT_TRUE(test::summary_on_screen(r.t.tp).ends_with(" rep none (no message written)"));
}

// A duplicate file that is there but cannot be read stops the run before anything is
// written: converting without the history would pass on again what was passed on
// before, and saving would lose that history.
TEST(ConversionRun, AnUnreadableDuplicateFileStopsTheRun) {
  const test::Fault faults[] = {
      {test::Fault::Op::open_input, "HOST.DUP", kErrPermission},
      {test::Fault::Op::open_input, "HOST.DUP", kErrDeviceIo},
  };
  for (const test::Fault& fault : faults) {
    SCOPED_TRACE(fault.error);
    Runner r;
    r.ctx().run.dupe_checking = 1;
    // Two heading lines and one key, in the form the run itself saves.
    r.t.tp.write_file("HOST.DUP", " 0 Dupes\r\nHOST\r\nKEY\r\n");
    r.t.tp.files.faults.push_back(fault);
    r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
    EXPECT_EQ(r.run(), kStatusFailed);
    // The unzipper has run by then; the zipper has not.
    EXPECT_EQ(r.t.tp.commands.texts.size(), 1u) << "nothing was packed";
    EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
    // The history must be byte for byte what it was, so that a later run that can read it still
    // knows what was passed on.
    EXPECT_EQ(r.t.tp.read_file("HOST.DUP"), " 0 Dupes\r\nHOST\r\nKEY\r\n");
    // The report joins the error's number, its text and the path, so the user learns which file to
    // put right.
    const std::string report = number_display_form(fault.error) + error_text_for(fault.error) +
                               "\n  file: " + host_path(r, "HOST.DUP") + "\n";
    EXPECT_NE(r.display.text.find(report), std::string::npos) << r.display.text;
  }
}

}  // namespace
}  // namespace tl
