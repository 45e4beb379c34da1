#include "packet/conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

#include "packet/qwk_blocks.h"
#include "platform/program_end.h"
#include "screen/formatters.h"
#include "support/test_platform.h"

namespace tl {
namespace {

using test::body_blocks;
using test::header_block;
using test::HeaderFields;
using test::padded;

const std::string kE3 = "\xE3";

// Everything the program wrote to the screen, in order, so what scrolled away
// or was cleared by the exit screen can still be looked at.
struct RecordingDisplay : Display {
  void text_written(int, int, std::string_view bytes) override { text.append(bytes); }
  void line_ended() override { text += '\n'; }
  std::string text;
};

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
  h.number = " " + std::to_string(conference);
  h.password.clear();
  h.reference.clear();
  h.count = " " + std::to_string(blocks);
  h.conf_low = static_cast<unsigned char>(conference % 256);
  h.conf_high = static_cast<unsigned char>(conference / 256);
  h.net_tag = '*';
  return header_block(h);
}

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
    c.run.source_id = "HOST";
    c.run.target_id = "NODE";
    c.run.direction = "I";
    c.run.origin_tag = "The Host BBS";
    c.run.sysop_name = "HOST OPERATOR";
    c.setup.node_sysop = "NODE OPERATOR";
    c.setup.max_size = 999;
    c.setup.conference_map = {{1, "10"}, {2, "20"}};
    t.tp.console.set_display(&display);
    t.tp.write_file("HOST.QWK", "a packet");
    t.tp.commands.handler = [this](const std::string& text) {
      if (text.starts_with("pkunzip")) {
        if (messages) t.tp.write_file("MESSAGES.DAT", *messages);
        return unzip_status;
      }
      if (t.tp.exists(msg_name)) reply = t.tp.read_file(msg_name);
      for (int row = 1; row <= kScreenRows; ++row) screen_at_zip[row] = t.tp.row_text(row);
      if (make_rep) t.tp.write_file(rep_name, "a reply packet");
      return zip_status;
    };
  }
  Runner(const Runner&) = delete;

  Context& ctx() { return t.ctx; }
  int run() {
    try {
      run_conversion(t.ctx);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }

  test::TestContext t;
  RecordingDisplay display;
  std::optional<std::string> messages;
  int unzip_status = 0;
  int zip_status = 0;
  bool make_rep = true;
  std::string msg_name = "NODE.MSG";
  std::string rep_name = "NODE.REP";
  std::optional<std::string> reply;                        // as the zipper found it
  std::array<std::string, kScreenRows + 1> screen_at_zip;  // rows 1..25
};

// The reply message file: the id block, then the messages.
std::string reply_file(const std::string& messages) {
  return padded("NODE", 128) + messages;
}

TEST(ConversionRun, ConvertsASmallPacket) {
  Runner r;
  const std::string first_body = "Hello world" + kE3;
  const std::string b2 = padded("First block of a longer one", 128);
  const std::string b3 = padded("more text" + kE3 + " * Origin: Elsewhere (1:2/3)" + kE3, 128);
  const std::string b4 = padded("Last" + kE3, 128, '\0');
  r.messages = test::packet_header() +                                     //
               header_block(with_count(2)) + body_blocks(first_body) +     //
               header_block(with_count(3, 9)) + padded("unmapped", 256) +  //
               header_block(with_count(1)) +                               // no body
               header_block(with_count(4, 2)) + b2 + b3 + b4;

  EXPECT_EQ(r.run(), kStatusDone);

  ASSERT_TRUE(r.reply.has_value());
  EXPECT_EQ(*r.reply, reply_file(reply_header(10, 3) + padded(first_body + origin_trailer(), 256) +
                                 reply_header(20, 5) + b2 + b3 + padded("Last" + kE3 + kE3, 256)));
  EXPECT_EQ(r.t.tp.commands.texts,
            (std::vector<std::string>{"pkunzip -o HOST.qwk  messages.dat >>tarnlink.log",
                                      "pkzip -ex NODE.REP NODE.MSG >>TARNLINK.LOG"}));
  EXPECT_EQ(r.ctx().run.messages_written, 2);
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
  r.ctx().paths.qwk_path = "IN\\";
  r.ctx().paths.rep_path = "OUT\\";
  r.ctx().run.direction = "O";
  r.ctx().run.source_id = "NODE";
  r.ctx().run.target_id = "HOST";
  r.msg_name = "HOST.MSG";
  r.rep_name = "OUT/HOST.REP";
  r.messages = test::packet_header() + header_block(with_count(2, 10)) + body_blocks("Hi" + kE3);
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.t.tp.commands.texts,
            (std::vector<std::string>{"pkunzip -o IN\\NODE.qwk  messages.dat >>tarnlink.log",
                                      "pkzip -ex OUT\\HOST.REP HOST.MSG >>TARNLINK.LOG"}));
  ASSERT_TRUE(r.reply.has_value());
  EXPECT_EQ(r.reply->substr(0, 128), padded("HOST", 128));
  EXPECT_EQ(r.reply->substr(128 + 123, 2), std::string("\x01\x00", 2));  // node 10 is host 1
}

TEST(ConversionRun, MissingPacketShowsTheSyntaxScreen) {
  Runner r;
  std::filesystem::remove(r.t.tp.dir / "HOST.QWK");
  EXPECT_EQ(r.run(), kStatusFailed);
  EXPECT_TRUE(r.t.tp.commands.texts.empty());
  EXPECT_EQ(r.ctx().error.error_code, 53);
}

// The last run's own files go; mail it left (an untaken REP packet, a reply message
// file kept by a failed packing) is never deleted.
TEST(ConversionRun, RemovesTheLastRunsFilesAndKeepsItsMail) {
  Runner r;
  for (const char* name : {"TARNLINK.LOG", "MESSAGES.DAT", "CONTROL.DAT", "NODE.REP", "NODE.MSG"}) {
    r.t.tp.write_file(name, "old");
  }
  r.messages = test::packet_header();
  EXPECT_EQ(r.run(), kStatusDone);
  for (const char* gone : {"TARNLINK.LOG", "MESSAGES.DAT", "CONTROL.DAT", "NODE.MSG"}) {
    EXPECT_FALSE(r.t.tp.exists(gone)) << gone;
  }
  EXPECT_EQ(r.t.tp.read_file("NODE.REP"), "old");
  ASSERT_EQ(r.ctx().run.set_aside.size(), 1u);
  const std::filesystem::path kept = r.ctx().run.set_aside[0];
  EXPECT_EQ(kept.parent_path(), std::filesystem::canonical(r.t.tp.dir));
  EXPECT_EQ(kept.filename().string().rfind("NODE.MSG.", 0), 0u) << kept;
  EXPECT_EQ(r.t.tp.read_file(kept.filename().string()), "old");
}

TEST(ConversionRun, PacketWithoutMessagesMakesNoReply) {
  Runner r;
  r.messages = test::packet_header() + std::string(128, ' ');
  r.ctx().run.dupe_checking = 1;
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);  // nothing to pack
  for (const char* gone : {"NODE.MSG", "NODE.REP", "HOST.DUP"}) {
    EXPECT_FALSE(r.t.tp.exists(gone)) << gone;
  }
}

TEST(ConversionRun, FailedUnzipEndsTheRun) {
  struct Case {
    int status;
    bool leaves_file;
  } cases[] = {{1, true}, {Commands::kCannotRun, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Runner r;
    r.ctx().run.dupe_checking = 1;
    r.unzip_status = c.status;
    if (c.leaves_file) {
      r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi");
    }
    EXPECT_EQ(r.run(), kStatusFailed);
    EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);
    EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
    EXPECT_FALSE(r.t.tp.exists("HOST.DUP"));
    EXPECT_NE(r.display.text.find("Can not unzip HOST.QWK: see TARNLINK.LOG\n"), std::string::npos);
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
    r.ctx().run.dupe_checking = 1;
    r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
    r.zip_status = c.status;
    r.make_rep = c.makes_rep;
    EXPECT_EQ(r.run(), kStatusFailed);
    ASSERT_TRUE(r.t.tp.exists("NODE.MSG"));
    EXPECT_EQ(r.t.tp.read_file("NODE.MSG"), *r.reply);
    EXPECT_EQ(r.reply->size(), 4 * 128u);
    EXPECT_FALSE(r.t.tp.exists("HOST.DUP"));
    EXPECT_NE(r.display.text.find("Can not zip NODE.REP: NODE.MSG kept, see TARNLINK.LOG\n"),
              std::string::npos);
  }
}

// Message files that end badly: what is there is converted, nothing is invented.
TEST(ConversionRun, DamagedMessageFiles) {
  const std::string one = header_block(with_count(2)) + body_blocks("One" + kE3);
  const std::string one_out = reply_header(10, 3) + padded("One" + kE3 + origin_trailer(), 256);
  HeaderFields negative = with_count(2);
  negative.count = "-2";
  struct Case {
    const char* name;
    std::string packet;
    std::optional<std::string> reply;  // none: no reply was made
  } cases[] = {
      {"blank header ends the messages", one + std::string(128, ' ') + one, one_out},
      {"negative block count ends the messages", one + header_block(negative) + one, one_out},
      {"short header ends the messages", one + one.substr(0, 100), one_out},
      {"blocks cut short by the end of the file",
       header_block(with_count(5)) + padded("Body", 128) + "Partial text",
       reply_header(10, 4) + padded("Body", 128) + padded("Partial text" + origin_trailer(), 256)},
      {"a huge block count", one.substr(0, 116) + "999999" + one.substr(122), one_out},
      {"a header without body", one + header_block(with_count(3)), one_out},
      {"only a header without body", header_block(with_count(3)), std::nullopt},
      {"unmapped message cut short", one + header_block(with_count(40, 9)) + padded("x", 300),
       one_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runner r;
    r.messages = test::packet_header() + c.packet;
    EXPECT_EQ(r.run(), kStatusDone);
    if (c.reply) {
      ASSERT_TRUE(r.reply.has_value());
      EXPECT_EQ(*r.reply, reply_file(*c.reply));
    } else {
      EXPECT_FALSE(r.reply.has_value());
      EXPECT_FALSE(r.t.tp.exists("NODE.MSG"));
    }
  }
}

TEST(ConversionRun, CutShortMessageKeysOnTheCountAsRead) {
  Runner r;
  r.messages = test::packet_header() + header_block(with_count(7)) + padded("Body", 128);
  r.ctx().run.dupe_checking = 1;
  EXPECT_EQ(r.run(), kStatusDone);
  ASSERT_TRUE(r.t.tp.exists("HOST.DUP"));
  const std::string dup = r.t.tp.read_file("HOST.DUP");
  // Line 3 holds the key: eight name bytes, the header sum, the block count, the body sum.
  const size_t line3 = dup.find("\r\n", dup.find("\r\n") + 2) + 2;
  const std::string key = dup.substr(line3, dup.find("\r\n", line3) - line3);
  ASSERT_GT(key.size(), 9u);
  EXPECT_EQ(key.substr(0, 8), "JOHN DOE");
  EXPECT_EQ(key.substr(key.find(' ', 9), 3), " 7 ");
}

TEST(ConversionRun, LooksForOriginLinesFromTheSecondBodyBlockOn) {
  const std::string origin = kE3 + " * Origin: Elsewhere" + kE3;
  struct Case {
    const char* name;
    std::string body;
    bool found;
  } cases[] = {
      {"in the first body block", padded(origin, 128) + padded("end", 128), false},
      {"in a middle block", padded("a", 128) + padded(origin, 128) + padded("end", 128), true},
      {"in the last block", padded("a", 128) + padded("end" + origin, 128), true},
      {"across two blocks",
       padded("a", 128) + padded("", 127) + kE3 + padded(" * Origin: Elsewhere", 128) +
           padded("end", 128),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runner r;
    const int64_t blocks = 1 + static_cast<int64_t>(c.body.size() / 128);
    r.messages = test::packet_header() + header_block(with_count(blocks)) + c.body;
    EXPECT_EQ(r.run(), kStatusDone);
    ASSERT_TRUE(r.reply.has_value());
    EXPECT_EQ(r.reply->find(" * Origin: The Host BBS") == std::string::npos, c.found);
  }
}

TEST(ConversionRun, StatusMessageComesLastOnInputRuns) {
  for (const char* direction : {"I", "O"}) {
    SCOPED_TRACE(direction);
    Runner r;
    r.ctx().run.direction = direction;
    r.ctx().setup.conference_map = {{1, "1"}};
    r.ctx().setup.status_save = 1;
    r.ctx().setup.status_conference = 99;
    r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
    EXPECT_EQ(r.run(), kStatusDone);
    ASSERT_TRUE(r.reply.has_value());
    if (std::string(direction) == "O") {
      EXPECT_EQ(r.reply->size(), (1 + 3) * 128u);
      continue;
    }
    ASSERT_EQ(r.reply->size(), (1 + 3 + 2) * 128u);
    EXPECT_EQ(r.reply->substr(4 * 128 + 71, 25), padded("Network Import Status", 25));
    EXPECT_EQ(r.reply->substr(5 * 128, 20), " 2 Messages  0 Dupes");
  }
}

TEST(ConversionRun, PackingShowsTheDuplicateCount) {
  Runner r;
  r.ctx().run.dupe_checking = 1;
  const std::string one = header_block(with_count(2)) + body_blocks("Same" + kE3);
  r.messages = test::packet_header() + one + one + one;
  EXPECT_EQ(r.run(), kStatusDone);
  EXPECT_EQ(r.screen_at_zip[9].substr(6, 9), " 2  Dupes");
  ASSERT_TRUE(r.reply.has_value());
  EXPECT_EQ(r.reply->size(), (1 + 3) * 128u);
  EXPECT_NE(r.display.text.find("Saving HOST Dupe File\n"), std::string::npos);
  EXPECT_TRUE(r.t.tp.exists("HOST.DUP"));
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
  EXPECT_EQ(r.ctx().run.duplicates_found, 2);
  EXPECT_NE(r.display.text.find("70000"), std::string::npos);
}

TEST(ConversionRun, WorkFileFailuresStopTheRun) {
  const test::Fault faults[] = {
      {test::Fault::Op::create, "TARNLINK.BUF", kErrPermission},
      {test::Fault::Op::write, "TARNLINK.BUF", kErrDeviceIo, 128},
  };
  for (const test::Fault& fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault.op));
    Runner r;
    r.t.tp.files.faults.push_back(fault);
    r.messages = test::packet_header() + header_block(with_count(4)) + padded("a", 384);
    EXPECT_EQ(r.run(), kStatusFailed);
    EXPECT_EQ(r.ctx().error.error_text, "Check Work Drive. Can't Write Buffer");
    EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);
  }
}

TEST(ConversionRun, ReplyFileThatDoesNotCloseIsNotPacked) {
  Runner r;
  r.t.tp.files.faults.push_back({test::Fault::Op::close, "NODE.MSG", kErrDeviceIo});
  r.messages = test::packet_header() + header_block(with_count(2)) + body_blocks("Hi" + kE3);
  EXPECT_EQ(r.run(), kStatusFailed);
  EXPECT_EQ(r.t.tp.commands.texts.size(), 1u);
  EXPECT_TRUE(r.t.tp.exists("NODE.MSG"));
}

}  // namespace
}  // namespace tl
