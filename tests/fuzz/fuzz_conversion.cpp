// A whole conversion run in memory on any message file. The first four bytes of an
// input choose the direction and the setup (options, conference map, sizes); the rest
// is MESSAGES.DAT, which the stand-in unzipper puts in place.
//
// Whatever the message file holds, the run ends with status 0 (65 when it is
// damaged), leaves the incoming packet as it was, writes a reply whose headers agree with the
// blocks that follow them, and writes no more than a few times what it read. With a choice bit
// the packet holds a HEADERS.DAT too, a section for each header the message file
// seems to have; each section written must then sit on a written header and name
// its conference.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/command_interpreter.h"
#include "core/message.h"
#include "fuzz_support.h"
#include "platform/program_end.h"
#include "support/run_files.h"

using namespace tl;

namespace {

struct Choice {
  bool output_run = false;
  int dupe_checking = 0;
  bool status_save = false;
  bool windows = false;
  int fido_setup = 0;
  int door_type = 0;
  int private_mode = 0;
  int map_kind = 0;
  int map_bits = 0;
  int64_t max_size = 999;
  bool headers = false;
};

Choice choose(const uint8_t* data, size_t size) {
  uint8_t b[4] = {0, 0, 0, 0};
  std::copy_n(data, std::min<size_t>(size, 4), b);
  Choice c;
  c.output_run = b[0] & 1;
  c.dupe_checking = (b[0] >> 1) & 3;
  c.status_save = (b[0] >> 3) & 1;
  c.windows = (b[0] >> 4) & 1;
  c.fido_setup = (b[0] >> 5) & 3;
  c.door_type = b[1] & 3;
  c.private_mode = (b[1] >> 2) & 3;
  c.map_kind = (b[1] >> 4) & 3;
  // Small sizes split nearly every message; 999 is what a built setup holds.
  static const int64_t sizes[] = {999, 3, 4, 5, 10, 11, 12, 20};
  c.max_size = sizes[b[2] & 7];
  c.headers = (b[2] >> 3) & 1;
  c.map_bits = b[3];
  return c;
}

ConversionSetup setup(const Choice& c) {
  ConversionSetup s = test::plain_pair_setup();
  switch (c.map_kind) {
    case 0:  // no map: conferences stay as read
      break;
    case 1:  // one empty entry: every message is unmapped
      s.conference_map.push_back({0, kEmptyConference});
      break;
    default:
      for (int64_t conf = 0; conf < 8; ++conf)
        s.conference_map.push_back({conf, std::to_string(conf + ((c.map_bits & 1) ? 10 : 0))});
      if (c.map_bits & 2) s.conference_map.push_back({8, kEmptyConference});
      if (c.map_kind == 3) {  // numbers a 16-bit conference field cannot hold
        s.conference_map.push_back({9, "65536"});
        s.conference_map.push_back({70000, "11"});
        s.conference_map.push_back({12, "-4"});
      }
      break;
  }
  s.host_tag = "HOST BBS, Somewhere 555-1212";
  s.node_tag = "Node BBS 555-9999";
  s.door_type = c.door_type;
  s.private_mode = c.private_mode;
  s.max_size = c.max_size;
  s.fido_setup = c.fido_setup;
  s.dupe_checking = c.dupe_checking;
  s.dupe_conference = (c.map_bits & 4) ? 70000 : 5;
  s.status_save = c.status_save;
  s.status_conference = (c.map_bits & 8) ? -3 : 6;
  s.windows = c.windows;
  return s;
}

// The decimal value of a block count field: blanks ignored, a sign, digits.
int64_t field_number(const std::string& field) {
  std::string compact;
  for (char ch : field)
    if (ch != ' ') compact += ch;
  int64_t value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < compact.size() && (compact[i] == '-' || compact[i] == '+'))
    negative = compact[i++] == '-';
  for (; i < compact.size() && compact[i] >= '0' && compact[i] <= '9' && value < 100000000; ++i)
    value = value * 10 + (compact[i] - '0');
  return negative ? -value : value;
}

// Every header's block count must name exactly the blocks up to the next header.
void check_reply(const std::string& reply) {
  if (reply.size() % kBlockSize != 0) fuzz::fail("the reply is not made of whole blocks");
  size_t at = kBlockSize;  // after the reply id block
  while (at < reply.size()) {
    const std::string header = reply.substr(at, kBlockSize);
    const int64_t blocks = field_number(header.substr(116, 6));
    if (blocks < 2) fuzz::fail("a written header claims fewer than two blocks");
    if (static_cast<unsigned char>(header[122]) != 0xE1) fuzz::fail("a header lost its 0xE1");
    if (header.substr(125, 3) != "  *") fuzz::fail("a header's last bytes are not \"  *\"");
    at += static_cast<size_t>(blocks) * kBlockSize;
    if (at > reply.size()) fuzz::fail("a header claims more blocks than follow it");
  }
}

// The bytes from a header block to the next header: its block count, at least one.
size_t message_bytes(const std::string& header) {
  return static_cast<size_t>(std::max<int64_t>(field_number(header.substr(116, 6)), 1)) *
         kBlockSize;
}

// The header of the reply at each byte offset, by its conference.
std::vector<std::pair<size_t, int64_t>> reply_headers(const std::string& msg) {
  std::vector<std::pair<size_t, int64_t>> headers;
  for (size_t at = kBlockSize; at + kBlockSize <= msg.size();) {
    const std::string header = msg.substr(at, kBlockSize);
    headers.emplace_back(at, static_cast<unsigned char>(header[123]) +
                                 256 * static_cast<unsigned char>(header[124]));
    at += message_bytes(header);
  }
  return headers;
}

std::string hex(size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// A section for every block the message file holds as a header would be, its
// names those of the block, made longer.
std::string headers_for(const std::string& messages) {
  std::string out;
  for (size_t at = kBlockSize; at + kBlockSize <= messages.size();) {
    const std::string header = messages.substr(at, kBlockSize);
    auto name = [&](size_t from) {
      std::string field = header.substr(from, 25);
      field.erase(field.find_last_not_of(' ') + 1);
      std::replace_if(
          field.begin(), field.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, '_');
      return field;
    };
    out += "[" + hex(at) + "]\r\nMessage-ID: <" + hex(at) + "@fuzz>\r\nSender: " + name(46) +
           " of the host\r\nTo: " + name(21) + "\r\nSubject: " + name(71) +
           " and more\r\nSenderIpAddr: 192.0.2.1\r\nConference: 1\r\n\r\n";
    at += message_bytes(header);
  }
  return out;
}

// Every section written sits on a written header and names its conference.
void check_sections(const std::string& msg, const std::string& hdr) {
  const std::vector<std::pair<size_t, int64_t>> headers = reply_headers(msg);
  size_t next = 0;
  int64_t conference = -1;  // of the section being read
  for (size_t start = 0; start < hdr.size();) {
    const size_t end = hdr.find("\r\n", start);
    if (end == std::string::npos) fuzz::fail("a section line without CR LF");
    const std::string line = hdr.substr(start, end - start);
    start = end + 2;
    if (line.starts_with("[")) {
      const size_t offset = std::stoul(line.substr(1), nullptr, 16);
      while (next < headers.size() && headers[next].first < offset) ++next;
      if (next == headers.size() || headers[next].first != offset)
        fuzz::fail("a section on no written header");
      conference = headers[next].second;
    } else if (line.starts_with("Conference: ") &&
               line != "Conference: " + std::to_string(conference)) {
      fuzz::fail("a section's Conference is not its header's");
    }
    if (line.find("192.0.2.1") != std::string::npos) fuzz::fail("an IP address went out");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TestPlatform& tp = fuzz::fresh_platform();
  const Choice c = choose(data, size);
  const std::string messages =
      fuzz::as_text(data + std::min<size_t>(size, 4), size - std::min<size_t>(size, 4));
  const std::string packet_name = c.output_run ? "qwk/NODE.QWK" : "qwk/HOST.QWK";
  const std::string packet = "PK\x03\x04 stands in for a packet";
  for (const char* d : {"qwk", "rep", "work"}) std::filesystem::create_directory(tp.dir / d);
  tp.write_file("TARNLINK.DAT", test::paths_file_bytes(test::run_paths("Node BBS 555-9999", "NODE"),
                                                       "NODE ACCOUNT"));
  tp.write_file("HOST.CFG", test::setup_file_bytes(setup(c), "NODE ACCOUNT"));
  tp.write_file(packet_name, packet);

  tp.commands.handler = [&](const std::string& text, CommandReport& report) {
    const CommandLine line = split_command(text);
    if (line.words.size() < 3) return 1;
    std::string word = line.words[0];
    std::transform(word.begin(), word.end(), word.begin(), ::tolower);
    if (word == "pkunzip") {
      if (c.headers) report.members = {"MESSAGES.DAT", "HEADERS.DAT"};
      const bool headers_asked = line.words.back() == "headers.dat";
      const std::string member = headers_asked ? "HEADERS.DAT" : "MESSAGES.DAT";
      tp.write_file(member, headers_asked ? headers_for(messages) : messages);
      report.made = (tp.dir / member).string();
      return 0;
    }
    if (word == "pkzip" && line.words.size() >= 4) {  // stores the reply message file itself
      std::string rep, msg;
      if (tp.files.host_path(line.words[2], rep) != kNoError) return 1;
      if (tp.files.host_path(line.words[3], msg) != kNoError) return 1;
      if (line.words.size() >= 7 && line.words[5] == "-as") {
        if (!c.headers) fuzz::fail("sections out of a packet without HEADERS.DAT");
        check_sections(tp.read_file(line.words[3]), tp.read_file(line.words[4]));
      }
      std::error_code ec;
      std::filesystem::copy_file(msg, rep, std::filesystem::copy_options::overwrite_existing, ec);
      if (!ec) report.made = rep;
      return ec ? 1 : 0;
    }
    return 1;
  };

  const int status = tp.run(c.output_run ? "HOST O" : "HOST I");
  // The archivers and the disk never fail here, so nothing in the message file may
  // end the run in failure; damage is said, and what came before it converted.
  if (status != 0 && status != kStatusDamaged) {
    fuzz::fail("a conversion run did not end with status 0 or 65");
  }
  if (tp.read_file(packet_name) != packet) fuzz::fail("the incoming packet was changed");

  const std::string rep_name = c.output_run ? "rep/HOST.REP" : "rep/NODE.REP";
  // For looking into one input: what the run showed and made.
  if (std::getenv("TARNLINK_FUZZ_SHOW")) {
    std::fprintf(
        stderr, "status %d, reply %s\n%s\n", status,
        tp.exists(rep_name) ? std::to_string(tp.read_file(rep_name).size()).c_str() : "none",
        tp.screen_text().c_str());
  }
  if (tp.exists(rep_name)) {
    const std::string reply = tp.read_file(rep_name);
    check_reply(reply);
    // Reply id, status message, and per message at most one header and one
    // continuation block for every text block it carries.
    if (reply.size() > 4 * messages.size() + 8 * kBlockSize)
      fuzz::fail("the reply is out of proportion to the message file");
  }
  return 0;
}
