// mkqwk: builds QWK packets for the demo, the tests and the benchmarks, and
// lists the headers of a message file.
//
//   mkqwk sample OUT.QWK
//   mkqwk generate OUT.QWK --messages N --seed S [--min-blocks A] [--max-blocks B]
//                  [--conferences LIST] [--nuls] [--dat-only] [--headers]
//   mkqwk headers FILE [--limit K] [--text]
//   mkqwk layout DIR --door ID [--host-tag T ...]

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/program_end.h"
#include "qwk_packet.h"
#include "setup/paths_file.h"
#include "setup/setup_file.h"

namespace {

using mkqwk::ControlInfo;
using mkqwk::QwkMessage;

constexpr const char* usage_text =
    "usage: mkqwk sample OUT.QWK\n"
    "       mkqwk generate OUT.QWK --messages N --seed S [--min-blocks A] [--max-blocks B]\n"
    "                      [--conferences LIST] [--nuls] [--dat-only] [--headers]\n"
    "       mkqwk headers FILE [--limit K] [--text]\n"
    "       mkqwk layout DIR --door ID [--host-tag T] [--host-sysop S] [--node-id N]\n"
    "                    [--node-sysop S] [--node-tag T] [--user U] [--forward-text T]\n"
    "                    [--map HOST=NODE,...] [--door-type V] [--private-mode V]\n"
    "                    [--max-size V] [--fido-setup V] [--dupe-checking V]\n"
    "                    [--dupe-conference V] [--status-save V] [--status-conference V]\n"
    "                    [--windows V]\n"
    "\n"
    "  sample     a small packet from a made-up host BBS: replies, a private message,\n"
    "             a long message, one with an origin line, several conferences\n"
    "  generate   N messages made from the seed S, the same for the same arguments;\n"
    "             A..B is the block count of each message, header included (default\n"
    "             2..6); LIST is the conferences, comma-separated (default 0,1,2,3);\n"
    "             --nuls puts NUL bytes into the bodies and NUL-fills last blocks;\n"
    "             --dat-only writes the bare MESSAGES.DAT instead of a ZIP;\n"
    "             --headers adds a HEADERS.DAT with a section per message, as a hub\n"
    "             writes it\n"
    "  headers    the first block and the headers of a MESSAGES.DAT or a reply .MSG,\n"
    "             the first K of them (default 50); --text adds their bodies\n"
    "  layout     a run directory for the pair ID: QWK, REP and WORK, TARNLINK.DAT\n"
    "             naming them, and ID.CFG with the options given, written as\n"
    "             tarnlink writes them; NODE \"x\" in the map drops HOST's mail\n";

// Status 2 stands for a command line that cannot be used, and the full usage text follows the
// complaint. Work that was understood but could not be done goes through fail() instead, which
// gives status 1 and the complaint alone.
int usage(const std::string& complaint) {
  std::cerr << "mkqwk: " << complaint << "\n" << usage_text;
  return 2;
}

int fail(const std::string& complaint) {
  std::cerr << "mkqwk: " << complaint << "\n";
  return 1;
}

// ---------------------------------------------------------------- sample

const ControlInfo sample_host{"Harbour Light BBS",
                              "Portland, OR",
                              "503-555-0142",
                              "Mara Quinn",
                              "DEMO",
                              "12-21-2026,07:45:10",
                              "DALE WHITCOMB",
                              {{0, "Main Board"},
                               {1, "General"},
                               {2, "Sysops"},
                               {3, "Trading"},
                               {5, "Programming"},
                               {300, "Fido Chat"}}};

std::string long_message_text() {
  const char* paragraphs[] = {
      "I promised a few people at the last meetup that I would write down what I "
      "learned about the 16550 UART while chasing dropped characters on the node's "
      "second line. This runs long, so grab a coffee.",
      "The old 8250 and 16450 parts have a one-byte receive buffer. At 9600 bps a "
      "byte arrives roughly every millisecond, and if the interrupt handler is late "
      "by more than that, the next byte overwrites the last one and you get an "
      "overrun. Multitaskers make this much worse, because the handler can be held "
      "off while another task runs with interrupts masked.",
      "The 16550A adds a sixteen byte FIFO on both the receive and the transmit "
      "side. The early 16550 without the A had a broken FIFO, so check the chip "
      "marking before you trust it. Most diagnostic programs report which one you "
      "have by writing to the FIFO control register and reading back the top bits "
      "of the interrupt identification register.",
      "The receive trigger level decides how many bytes collect before the UART "
      "raises an interrupt. Fourteen is the usual choice for high speeds, but it "
      "leaves only two bytes of slack. Eight is a safer middle ground on a busy "
      "machine. The character timeout interrupt takes care of the stragglers when "
      "the line goes quiet below the trigger level.",
      "On the transmit side the FIFO lets the driver hand over sixteen bytes per "
      "interrupt instead of one. That matters less for overruns and more for the "
      "total interrupt load, which you will notice on a slow machine running two "
      "nodes and a mailer at once.",
      "Things that bit me: a FOSSIL driver that did not enable the FIFO unless told "
      "to on its command line; an internal modem whose emulated UART claimed to be a "
      "16550A and was not; and a serial card that shared its interrupt with the "
      "sound card. Swapping the card for one with a real 16550AFN cured all of it.",
      "If you still see errors after that, lock the port speed at 38400 or 57600, "
      "make sure hardware flow control is on at both ends, and turn off software "
      "flow control entirely. XON and XOFF characters inside a binary transfer are "
      "a slow way to lose a weekend.",
      "Finally, keep the cables short and screened. I replaced a six metre ribbon "
      "cable that ran past the power supply with a proper shielded one and the line "
      "noise on the second node went away for good.",
      ("Questions welcome here or in netmail. I will post the test program I used "
       "once I have cleaned it up a little.")};
  std::string text;
  for (const char* paragraph : paragraphs) {
    text += mkqwk::wrap_text(paragraph);
    text += mkqwk::line_end;  // an empty line between paragraphs
  }
  text += "Iris";
  text += mkqwk::line_end;
  return text;
}

// The messages refer to each other by number: 1202 answers 1201, 1204 answers 1203 and 1209
// answers 1206, so renumbering one means changing the reference of its answer too. Every
// conference used here must also stand in sample_host, whose list goes into CONTROL.DAT.
std::vector<QwkMessage> sample_messages() {
  auto body = [](std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + mkqwk::line_end;
    return text;
  };
  std::vector<QwkMessage> messages;
  QwkMessage m;

  // The same variable serves for each message in turn, so it is emptied first. Without this a
  // status, reference or net tag set for one message would carry over to the next that leaves it
  // alone.
  m = {};
  m.number = 1201, m.date = "12-19-26", m.time = "18:02", m.to = "ALL", m.from = "MARA QUINN",
  m.subject = "Welcome to the new link", m.conference = 0;
  m.body = body({"Hello everyone,", "",
                 "Harbour Light is now linked with My Little BBS in Springfield. Mail",
                 "in the General, Sysops, Programming and Fido Chat areas travels both",
                 "ways once a night. Please keep it friendly.", "", "Mara"});
  messages.push_back(m);

  m = {};
  m.status = '-', m.number = 1202, m.date = "12-19-26", m.time = "21:40", m.to = "MARA QUINN",
  m.from = "DALE WHITCOMB", m.subject = "RE: Welcome to the new link", m.reference = "1201",
  m.conference = 0;
  m.body = body({" > Harbour Light is now linked with My Little BBS", "",
                 "Thanks Mara. The first packets went through without a hitch.", "", "Dale"});
  messages.push_back(m);

  m = {};
  m.number = 1203, m.date = "12-20-26", m.time = "09:15", m.to = "ALL", m.from = "SYSOP",
  m.subject = "Weekend meetup at Lou's", m.conference = 1;
  m.body = body({"Saturday at noon, the diner on 5th. Bring a printout of your", "",
                 "favourite ANSI screen; the best one gets a free coffee."});
  messages.push_back(m);

  m = {};
  m.number = 1204, m.date = "12-20-26", m.time = "11:52", m.to = "SYSOP", m.from = "PETE ALVAREZ",
  m.subject = "Re: Weekend meetup at Lou's", m.reference = "1203", m.conference = 1;
  m.body = body({"Count me in. Can I bring the 14.4 modem I am selling?", "", "Pete"});
  messages.push_back(m);

  m = {};
  m.status = '*', m.number = 1205, m.date = "12-20-26", m.time = "13:07", m.to = "DALE WHITCOMB",
  m.from = "MARA QUINN", m.subject = "Link schedule", m.conference = 2;
  m.body =
      body({"Dale, the host packs mail at 02:30. If your event runs at 03:00 you",
            "will always get the whole night's mail. Shout if that does not suit.", "", "Mara"});
  messages.push_back(m);

  m = {};
  m.number = 1206, m.date = "12-20-26", m.time = "22:31", m.to = "ALL", m.from = "IRIS NAKAMURA",
  m.subject = "Notes on 16550 UART FIFOs", m.conference = 5;
  m.body = long_message_text();
  messages.push_back(m);

  m = {};
  // Conference 300 does not fit in one byte: in the header it is 44 in the low byte and 1 in the
  // high byte, which list_headers puts together again as 1 * 256 + 44.
  m.number = 1207, m.date = "12-21-26", m.time = "00:12", m.to = "ALL", m.from = "OWEN BRANDT",
  m.subject = "Anyone still on FidoNet?", m.conference = 300, m.net_tag = '*';
  m.body = body({"Looking for a hub in the 282 net that still takes crash mail.", "",
                 "--- Night Owl Mailer 1.2", " * Origin: Night Owl BBS - Duluth MN (1:282/17)"});
  messages.push_back(m);

  m = {};
  m.number = 1208, m.date = "12-21-26", m.time = "06:58", m.to = "ALL", m.from = "PETE ALVAREZ",
  m.subject = "FS: 14.4 modem, boxed", m.conference = 3;
  m.body = body({"External 14.4, box and manual, 40 dollars or a trade for a tape drive."});
  messages.push_back(m);

  m = {};
  m.number = 1209, m.date = "12-21-26", m.time = "07:30", m.to = "IRIS NAKAMURA",
  m.from = "DALE WHITCOMB", m.subject = "RE: Notes on 16550 UART", m.reference = "1206",
  m.conference = 5;
  m.body = body({" > Swapping the card for one with a real 16550AFN cured all of it.", "",
                 "Same here. Which card did you end up with?", "", "Dale"});
  messages.push_back(m);
  return messages;
}

// The producer's block comes first and the messages follow with nothing between them. A reader
// finds the next message only by adding up block counts, as list_headers does, so the order of the
// list is the order in the file.
std::string messages_file(const std::string& producer, const std::vector<QwkMessage>& messages) {
  std::string out = mkqwk::packet_header_block(producer);
  for (const QwkMessage& message : messages) out += mkqwk::message_blocks(message);
  return out;
}

int make_sample(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage("sample takes one packet name");
  const std::vector<QwkMessage> messages = sample_messages();
  const std::string dat = messages_file(
      "Produced by Harbour Light Mail Door 2.1  Copyright (c) 2026 Harbour Light BBS", messages);
  // The count in CONTROL.DAT is taken from the list that made MESSAGES.DAT, so the two members
  // agree when a message is added to the sample.
  const std::string control = mkqwk::control_file(sample_host, static_cast<int>(messages.size()));
  if (std::string error =
          mkqwk::write_zip(args[0], {{"CONTROL.DAT", control}, {"MESSAGES.DAT", dat}});
      !error.empty())
    return fail(error);
  return 0;
}

// ---------------------------------------------------------------- generate

// splitmix64: small, fast, and the same sequence everywhere for one seed.
struct Random {
  // The state is all there is to the generator, so what a draw gives depends on how many draws
  // came before it. A draw added or removed in the code that makes a message changes everything
  // made after it from the same seed.
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from low to high, both included.
  int between(int low, int high) {
    // The remainder picks one of high - low + 1 values: for 30 to 78 there are 49, so a draw with
    // remainder 0 gives 30 and one with remainder 48 gives 78. Low must not be above high; with
    // high one below low the division would be by zero.
    return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
  }
  // The draw is made whatever the percentage is, and chance(30) is true for 1 to 30 out of 100.
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <size_t N>
  const char* pick(const char* const (&items)[N]) {
    // N comes from the array itself, so a list can grow without a count to keep in step. A longer
    // or shorter list does change which entry a given draw picks, and with it the packets of
    // existing seeds.
    return items[next() % N];
  }
};

// Used for three in ten senders, while the others come from names. The same word stands here in
// capitals, in small letters and as the start of a longer name, so a packet holds senders that
// differ in just that way.
const char* const authors[] = {"SYSOP",       "MARA QUINN", "DALE WHITCOMB",  "PETE ALVAREZ",
                               "Ruth Okafor", "sysop",      "ANNA-LENA VOSS", "SYSOP ON DUTY"};
const char* const names[] = {"ALL",
                             "SYSOP",
                             "MARA QUINN",
                             "DALE WHITCOMB",
                             "PETE ALVAREZ",
                             "IRIS NAKAMURA",
                             "OWEN BRANDT",
                             "Ruth Okafor",
                             "sysop",
                             "LEN KOWALSKI",
                             "ANNA-LENA VOSS",
                             "SYSOP ON DUTY",
                             "T. J. McCARTHY",
                             "Bea Lindqvist"};
const char* const topics[] = {"Modem settings",   "Door games",       "ANSI art contest",
                              "Net mail routing", "Tape backups",     "Hard drive for sale",
                              "Weekend meetup",   "New file areas",   "Echo rules",
                              "Zmodem errors",    "Line noise again", "Front end mailers",
                              "Upload ratios",    "Holiday hours",    "QWK readers compared"};
const char* const words[] = {"the",    "modem",    "line",          "node",    "packet", "mail",
                             "echo",   "board",    "tonight",       "again",   "sysop",  "upload",
                             "file",   "areas",    "baud",          "carrier", "door",   "message",
                             "reply",  "thanks",   "please",        "check",   "config", "error",
                             "night",  "event",    "call",          "number",  "menu",   "users",
                             "and",    "it",       "was",           "not",     "for",    "16550",
                             "ZMODEM", "1:282/17", "C:\\BBS\\MAIL", "(yes)",   "ok,"};

struct GenerateOptions {
  std::string out;
  // A count below zero means that --messages was not given. Zero cannot serve for this, since a
  // packet without messages may be asked for.
  int messages = -1;
  // Empty until --seed is given, because 0 is a seed like another.
  std::optional<uint64_t> seed;
  int min_blocks = 2;
  int max_blocks = 6;
  std::vector<int> conferences{0, 1, 2, 3};
  bool nuls = false;
  bool dat_only = false;
  bool headers = false;
};

// Takes the text whole or not at all, and leaves value as it was on failure. "12x" fails because
// strtoll stops at the x, and "x" fails because it stops at once. Leading white space and a sign
// are let through, as strtoll passes over them.
bool parse_whole(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno when the number does not fit but does not clear it on success, so an error
  // left by an earlier call would otherwise refuse a good number.
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool parse_conferences(const std::string& text, std::vector<int>& out) {
  // The list given takes the place of the default 0,1,2,3 rather than adding to it. A repeated
  // number is kept, so with "1,1,2" conference 1 is drawn about twice as often as 2.
  out.clear();
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    long long value = 0;
    if (!parse_whole(item, 0, 65535, value)) return false;
    out.push_back(static_cast<int>(value));
  }
  // getline gives no empty item after a last comma, so "1,2," reads as 1 and 2 and has to be
  // refused here. An empty item elsewhere, as in "1,,2", already fails in parse_whole. The test
  // for an empty list comes first because back() needs at least one character.
  return !out.empty() && text.back() != ',';
}

// Text of exactly length bytes: words and line ends, optionally ending with an
// origin line, with NUL bytes sprinkled in when asked.
std::string generated_body(Random& random, size_t length, bool origin, bool nuls) {
  // Length must be at least 1, since the last byte of the text is looked at below;
  // generated_message asks for one byte or more. The origin line is made first because its size
  // decides how much room the words get.
  std::string origin_line;
  if (origin) {
    origin_line = std::string(" * Origin: ") + random.pick(topics) +
                  " BBS (1:" + std::to_string(random.between(100, 399)) + "/" +
                  std::to_string(random.between(1, 99)) + ")" + mkqwk::line_end;
    // At least one byte of text has to stand before the origin line, or the line is dropped. " *
    // Origin: Echo rules BBS (1:100/1)" with its line end takes 36 bytes, so it needs a length of
    // 37 or more.
    if (origin_line.size() + 1 > length) origin_line.clear();
  }
  const size_t text_length = length - origin_line.size();
  std::string text;
  text.reserve(length);
  size_t line_length = 0;
  const size_t width = static_cast<size_t>(random.between(30, 78));
  while (text.size() < text_length) {
    const std::string word = random.pick(words);
    // The 1 is the blank before the word. With a width of 30 and 25 characters on the line,
    // "tonight" would make 33, so it starts a new line. NUL bytes are not counted in line_length,
    // though they do count towards the length of the body.
    if (line_length + word.size() + 1 > width) {
      text += mkqwk::line_end;
      line_length = 0;
    } else if (line_length > 0) {
      text += ' ';
      ++line_length;
    }
    text += word;
    line_length += word.size();
    if (nuls && random.chance(3)) text += '\0';
  }
  // The loop stops once the text is long enough, which is often in the middle of a word or past
  // it, so the surplus is cut off. The cut can leave a blank or a NUL at the end, which would look
  // like the filling of the last block; it becomes a full stop.
  text.resize(text_length);
  // The text before an origin line ends its own line; the last byte is text.
  if (!origin_line.empty())
    text.back() = mkqwk::line_end;
  else if (text.back() == ' ' || text.back() == '\0')
    text.back() = '.';
  return text + origin_line;
}

// Makes message number index + 1 entirely from draws on the shared generator. Since nothing here
// depends on the total asked for, a shorter run with the same seed and options gives the same
// messages as the start of a longer one.
QwkMessage generated_message(Random& random, const GenerateOptions& options, int index) {
  QwkMessage m;
  const int status_roll = random.between(1, 100);
  // Of a hundred rolls, 1 to 80 give a blank, 81 to 90 '-', 91 to 97 '*' and 98 to 100 '~'. A roll
  // of 93 fails the first two tests and stops at the third.
  m.status = status_roll <= 80 ? ' ' : status_roll <= 90 ? '-' : status_roll <= 97 ? '*' : '~';
  m.number = index + 1;
  char stamp[16];
  // Days stop at 28 so that the date exists in every month, and years run from 90 to 99. Each date
  // takes 8 characters and each time 5, so both fit the buffer with their closing NUL.
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d", random.between(1, 12), random.between(1, 28),
                random.between(90, 99) % 100);
  m.date = stamp;
  std::snprintf(stamp, sizeof stamp, "%02d:%02d", random.between(0, 23), random.between(0, 59));
  m.time = stamp;
  m.to = random.pick(names);
  m.from = random.chance(70) ? random.pick(names) : random.pick(authors);
  // ALL is in names as an addressee, but a message has to come from somebody, so it is replaced
  // when it is drawn as the sender.
  if (m.from == "ALL") m.from = "LEN KOWALSKI";
  m.subject = random.pick(topics);
  // One roll decides among all the prefixes: 1 to 20 "RE: ", 21 to 25 "Re: ", 26 to 28 "(R)", 29
  // and 30 "RE: (R)". The remaining seventy in a hundred leave the subject bare.
  const int prefix = random.between(1, 100);
  if (prefix <= 20)
    m.subject = "RE: " + m.subject;
  else if (prefix <= 25)
    m.subject = "Re: " + m.subject;
  else if (prefix <= 28)
    m.subject = "(R)" + m.subject;
  else if (prefix <= 30)
    m.subject = "RE: (R)" + m.subject;
  // The number referred to is at most the message's own, so a reference never points to a message
  // later in the packet. It may point to the message itself, as it must for the first one that
  // gets a reference at index 0.
  if (random.chance(30)) m.reference = std::to_string(random.between(1, index + 1));
  m.conference = options.conferences[random.next() % options.conferences.size()];
  m.count_style = random.between(0, 2);
  const int blocks = random.between(options.min_blocks, options.max_blocks);
  const bool origin = random.chance(15);
  // The tag goes to about half of the messages chosen for an origin line. It is settled before the
  // body is made, so a tagged message whose body proves too short for the line keeps its tag.
  m.net_tag = origin && random.chance(50) ? '*' : ' ';
  // A count of 1 is the header alone. There is no body to measure, so the count is set by hand,
  // and add_header_lines knows such a message by it.
  if (blocks <= 1) {
    m.forced_block_count = blocks;
    return m;
  }
  // One block is the header and the last one may be partly filled, so blocks - 2 are full. For 4
  // blocks that is 256 bytes, and the 1 to 128 added make 257 to 384, which always takes three
  // body blocks. Adding 0 would lose a block.
  const size_t full = 128 * static_cast<size_t>(blocks - 2);
  const size_t length = full + static_cast<size_t>(random.between(1, 128));
  m.body = generated_body(random, length, origin, options.nuls);
  if (options.nuls && random.chance(50)) m.fill = '\0';
  return m;
}

// A HEADERS.DAT section of the size and keys a hub writes (about 900 bytes: ids,
// long values, the sender's address and three hops of trace lines), from its own
// random numbers so the messages stay those of the seed.
void add_header_lines(QwkMessage& m, uint64_t seed, int index) {
  if (m.forced_block_count >= 0) return;
  // Each message gets a generator of its own, started from the seed and its index, so its lines do
  // not depend on how many draws the sections before it made. Index + 1 keeps the first message
  // off the plain seed: with seed 7 it starts from 7 ^ 0x5EC7, which is 0x5EC0.
  Random random{seed ^ (0x5EC7ull * static_cast<uint64_t>(index + 1))};
  const std::string id =
      std::to_string(index + 1) + "." + std::to_string(m.conference) + "@gen.example.org";
  std::vector<std::string>& lines = m.header_lines;
  lines = {"Utf8 = false", "Format = flowed", "Message-ID: <" + id + ">"};
  if (random.chance(60)) {
    lines.push_back("In-Reply-To: <" + std::to_string(random.between(1, index + 1)) +
                    ".0@gen.example.org>");
  }
  // Adding to 100000 keeps the number at six digits without padding: a draw of 523 gives 100523.
  lines.push_back("WhenWritten:  20260101" + std::to_string(100000 + random.between(0, 99999)) +
                  "-0600  fe98");
  for (int hop = 0; hop < 3; ++hop) {
    lines.push_back("WhenImported: 20260102023157+0100  103c");
    lines.push_back("WhenExported: 20260130032149+0100  103c");
    lines.push_back("ExportedFrom: GEN gen-area" + std::to_string(hop) + " " +
                    std::to_string(random.between(1, 99999)));
  }
  lines.push_back("Sender: " + m.from);
  lines.push_back("SenderNetAddr: GEN/NODE" + std::to_string(random.between(1, 99)));
  lines.push_back("SenderIpAddr: 192.0.2." + std::to_string(random.between(1, 254)));
  lines.push_back("SenderHostName: host" + std::to_string(random.between(1, 999)) + ".example.net");
  lines.push_back("SenderProtocol: Telnet");
  lines.push_back("Organization: Generated Test BBS");
  // A subject that fills the 25 bytes of its header field gets a longer form here. "RE: (R)QWK
  // readers compared" has 27 characters and is lengthened, while "RE: QWK readers compared" has 24
  // and stays as it is.
  lines.push_back(
      "Subject: " + m.subject +
      (m.subject.size() >= 25 ? " and the rest of a subject longer than its field" : ""));
  lines.push_back("To: " + m.to);
  lines.push_back("X-FTN-MSGID: " + std::to_string(index + 1) + ".gen@1:282/17 2dbaf361");
  lines.push_back("X-FTN-PID: mkqwk generate");
  lines.push_back("X-FTN-CHRS: CP437 2");
  lines.push_back("Content-Type: text/plain; charset=IBM437");
  lines.push_back("Conference: " + std::to_string(m.conference));
}

// Reads all the options before checking them, so they may come in any order, and then builds
// MESSAGES.DAT in memory one message at a time. HEADERS.DAT grows beside it from the same
// messages, because its section names depend on where each message begins.
int make_generated(const std::vector<std::string>& args) {
  GenerateOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i on to the value, so the loop does not take it for an option of its own. When the
    // option is the last argument nothing is read, and the result is false just as for a bad
    // number.
    auto value = [&](long long low, long long high, long long& out) {
      return i + 1 < args.size() && parse_whole(args[++i], low, high, out);
    };
    long long number = 0;
    if (arg == "--messages") {
      if (!value(0, 10'000'000, number))
        return usage("--messages needs a count from 0 to 10000000");
      options.messages = static_cast<int>(number);
    } else if (arg == "--seed") {
      if (!value(0, INT64_MAX, number)) return usage("--seed needs a whole number");
      options.seed = static_cast<uint64_t>(number);
    } else if (arg == "--min-blocks") {
      if (!value(1, 100'000, number)) return usage("--min-blocks needs a count from 1 to 100000");
      options.min_blocks = static_cast<int>(number);
    } else if (arg == "--max-blocks") {
      if (!value(1, 100'000, number)) return usage("--max-blocks needs a count from 1 to 100000");
      options.max_blocks = static_cast<int>(number);
    } else if (arg == "--conferences") {
      if (i + 1 >= args.size() || !parse_conferences(args[++i], options.conferences))
        return usage("--conferences needs numbers from 0 to 65535, comma-separated");
    } else if (arg == "--nuls") {
      options.nuls = true;
    } else if (arg == "--dat-only") {
      options.dat_only = true;
    } else if (arg == "--headers") {
      options.headers = true;
    } else if (options.out.empty() && !arg.starts_with("--")) {
      // The first argument without "--" is the packet name. A second one finds out already filled
      // and is reported as unknown.
      options.out = arg;
    } else {
      return usage("unknown argument " + arg);
    }
  }
  if (options.out.empty()) return usage("generate needs a packet name");
  if (options.messages < 0) return usage("generate needs --messages");
  if (!options.seed) return usage("generate needs --seed");
  // Checked after the loop because either option may come first, and because the defaults count
  // too: --min-blocks 8 alone is refused, as the default maximum is 6. Random::between relies on
  // this order of the two.
  if (options.min_blocks > options.max_blocks) return usage("--min-blocks is above --max-blocks");

  Random random{*options.seed};
  std::string dat =
      mkqwk::packet_header_block("Produced by mkqwk, seed " + std::to_string(*options.seed) + ", " +
                                 std::to_string(options.messages) + " messages");
  std::string headers;
  // Where the header of the next message will stand in MESSAGES.DAT, in bytes. The first one
  // follows the producer's block of 128 bytes.
  long headers_offset = 128;
  for (int i = 0; i < options.messages; ++i) {
    QwkMessage m = generated_message(random, options, i);
    dat += mkqwk::message_blocks(m);
    // Written as it goes: the whole message list of a large packet is never held.
    if (options.headers) {
      add_header_lines(m, *options.seed, i);
      // Made from this one message, the section cannot know how far into the packet the message
      // lies. So its name, up to the first ']', is replaced with the true offset in hexadecimal.
      // After a first message of 3 blocks the second begins at 128 + 384 = 512 and is named
      // "[200]".
      std::string section = mkqwk::headers_dat({m});
      if (!section.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "[%lx]", headers_offset);
        headers += name + section.substr(section.find(']') + 1);
      }
    }
    // Done for every message, with or without a section of its own; otherwise the names of all the
    // sections after it would point to the wrong place.
    headers_offset += 128L * mkqwk::block_count_of(m);
  }
  // The bare file goes out without CONTROL.DAT, and also without the sections that --headers made.
  if (options.dat_only) {
    if (std::string error = mkqwk::write_file(options.out, dat); !error.empty()) return fail(error);
    return 0;
  }
  ControlInfo control{"Generated Test BBS",
                      "Springfield, IL",
                      "217-555-0199",
                      "Test Sysop",
                      "GEN",
                      "01-01-2026,00:00:00",
                      "TEST USER",
                      {}};
  // CONTROL.DAT names every conference of the list, even one that no message happened to be drawn
  // for.
  for (int number : options.conferences)
    control.conferences.push_back({number, "Area " + std::to_string(number)});
  std::vector<std::pair<std::string, std::string>> members{
      {"CONTROL.DAT", mkqwk::control_file(control, options.messages)}, {"MESSAGES.DAT", dat}};
  // The text is moved because it can be large and is not needed again. The member is added
  // whenever it was asked for, even if no message had a section.
  if (options.headers) members.emplace_back("HEADERS.DAT", std::move(headers));
  if (std::string error = mkqwk::write_zip(options.out, members); !error.empty())
    return fail(error);
  return 0;
}

// ---------------------------------------------------------------- headers

std::string printable(const std::string& text) {
  // A field padded with blanks comes out at its own length, so "MARA QUINN" in 25 bytes gives 10
  // characters. NUL padding turns into dots, which are not blanks and therefore stay visible.
  std::string out;
  for (unsigned char c : text) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The lenient reading of a decimal field: blanks anywhere, a sign, digits.
long long field_number(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  // "2 4   " gives 24. A field without digits gives 0, which list_headers takes as the end of the
  // messages.
  return std::strtoll(kept.c_str(), nullptr, 10);
}

// A body as lines: 0xE3 ends a line, other bytes outside printable ASCII show as '.'.
std::string body_text(const std::string& body) {
  // Every line starts with the same margin, and the trimming at the end takes away the filling of
  // the last block together with a margin left without text. A body of "Hi", a line end and blanks
  // comes out as one line with "Hi" and an empty line.
  std::string out = "     | ";
  for (unsigned char c : body) {
    if (c == 0xE3)
      out += "\n     | ";
    else
      out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '|')) out.pop_back();
  return out + "\n";
}

// Walks the file from header to header without reading it as a ZIP, so it needs the bare message
// file. Both kinds it lists start with one block that belongs to no message.
int list_headers(const std::vector<std::string>& args) {
  std::string path;
  long long limit = 50;
  bool text = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--text") {
      text = true;
    } else if (args[i] == "--limit") {
      if (i + 1 >= args.size() || !parse_whole(args[++i], 0, INT32_MAX, limit))
        return usage("--limit needs a count");
    } else if (path.empty()) {
      path = args[i];
    } else {
      return usage("unknown argument " + args[i]);
    }
  }
  if (path.empty()) return usage("headers needs a file name");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 128) return fail(path + " holds no first block");
  std::cout << "First block: " << printable(bytes.substr(0, 128)) << "\n";
  size_t at = 128;
  long long count = 0;
  // A header is read only when all 128 bytes of it are there, so a shorter remainder at the end of
  // the file is passed over without a word.
  while (at + 128 <= bytes.size()) {
    const std::string header = bytes.substr(at, 128);
    const long long blocks = field_number(header.substr(116, 6));
    // The count includes the header, so a message has at least 1. With 0 the position would stand
    // still and the loop would never end, and a negative count would send it backwards.
    if (blocks <= 0) break;
    const unsigned high = static_cast<unsigned char>(header[124]);
    // A blank in the high byte is read as 0, for headers that pad this byte instead of using it.
    // The price is that conferences 8192 to 8447, whose high byte really is 0x20, show as 0 to
    // 255.
    const unsigned conference =
        (high == 0x20 ? 0 : high * 256) + static_cast<unsigned char>(header[123]);
    ++count;
    // The walk goes on past the limit so that the total below covers the whole file. With --limit
    // 0 nothing is listed and the messages are still counted.
    if (count <= limit) {
      std::cout << "  " << count << ". conf " << conference << ", " << blocks << " blocks, status '"
                << (std::isprint(static_cast<unsigned char>(header[0])) ? header[0] : '.') << "', "
                << printable(header.substr(8, 8)) << " " << printable(header.substr(16, 5)) << "\n"
                << "     From: " << printable(header.substr(46, 25))
                << "  To: " << printable(header.substr(21, 25)) << "\n"
                << "     Subj: " << printable(header.substr(71, 25)) << "\n";
      // The body is the blocks after the header. In a file that was cut off substr gives what is
      // left, and a message of one block gives an empty body.
      if (text)
        std::cout << body_text(bytes.substr(at + 128, 128 * static_cast<size_t>(blocks - 1)));
    }
    at += 128 * static_cast<size_t>(blocks);
  }
  if (count > limit) std::cout << "  ... and " << (count - limit) << " more\n";
  std::cout << count << " messages\n";
  return 0;
}

// ---------------------------------------------------------------- layout

// The program's writers save the two files through its platform; they use nothing of
// it but the files, so the rest stands still.
struct NoKeys : tl::Keys {
  // Should a key be asked for after all, the answer comes at once and says that the input has
  // ended, so nothing waits for a user.
  std::string read_key() override { return ""; }
  bool input_ended() const override { return true; }
};
struct NoClock : tl::Clock {
  double clock_of_day() override { return 0; }
  tl::CalendarTime now() override { return {}; }
  void sleep_tick() override {}
};
struct NoTone : tl::Tone {
  void tone(double, double) override {}
};
// The using line keeps the other forms of run() visible, which the override would hide. A command
// is never carried out; the result says that it could not be run.
struct NoCommands : tl::Commands {
  using Commands::run;
  int run(const std::string&, tl::CommandReport&) override { return kCannotRun; }
};

// "0=10,1=11,3=x": the map's entries, host conference first.
bool parse_map(const std::string& text, tl::ConferenceMap& map) {
  // Entries are added to what the map already holds, so a second --map extends the first. An empty
  // text adds nothing and is accepted. On a bad entry those before it have been added already, but
  // the caller then gives up the whole layout.
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t equals = item.find('=');
    long long host = 0, node = 0;
    if (equals == std::string::npos || !parse_whole(item.substr(0, equals), 0, 65535, host))
      return false;
    const std::string target = item.substr(equals + 1);
    // The number is parsed just to check it; what goes into the map is the text as typed. The mark
    // for dropped mail is tested first, since it is not a number and would fail.
    if (target != tl::kEmptyConference && !parse_whole(target, 0, 65535, node)) return false;
    map.push_back({host, target});
  }
  return true;
}

// What mkqwk layout writes.
struct Layout {
  std::string dir;
  std::string door_id;
  std::string user_name;
  tl::ConversionSetup setup;
};

// Fills the layout from the options; an empty text, or what is wrong with them.
std::string read_layout_options(const std::vector<std::string>& args, Layout& layout) {
  // The two tables tie each option to the field it fills, so a new text or number option needs one
  // more line there and one in the usage text. The map is handled apart, because its value has to
  // be taken to pieces.
  tl::ConversionSetup& s = layout.setup;
  std::string& dir = layout.dir;
  const std::pair<const char*, std::string*> texts[] = {
      {"--door", &layout.door_id},     {"--host-tag", &s.host_tag},
      {"--host-sysop", &s.host_sysop}, {"--node-id", &s.node_id},
      {"--node-sysop", &s.node_sysop}, {"--node-tag", &s.node_tag},
      {"--user", &layout.user_name},   {"--forward-text", &s.forward_text}};
  const std::pair<const char*, int64_t*> numbers[] = {{"--door-type", &s.door_type},
                                                      {"--private-mode", &s.private_mode},
                                                      {"--max-size", &s.max_size},
                                                      {"--fido-setup", &s.fido_setup},
                                                      {"--dupe-checking", &s.dupe_checking},
                                                      {"--dupe-conference", &s.dupe_conference},
                                                      {"--status-save", &s.status_save},
                                                      {"--status-conference", &s.status_conference},
                                                      {"--windows", &s.windows}};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first argument that stands where an option is expected and has no "--" is the directory.
    // Once that is set, another such argument goes on as if it were an option and is refused.
    if (!arg.starts_with("--") && dir.empty()) {
      dir = arg;
      continue;
    }
    if (i + 1 >= args.size()) return arg + " needs a value";
    // The next argument is taken as the value whatever it looks like, so a negative number or a
    // text beginning with "--" can be given. When an option is repeated, the last text or number
    // wins.
    const std::string& value = args[++i];
    bool known = false;
    for (const auto& [flag, field] : texts)
      if (arg == flag) *field = value, known = true;
    for (const auto& [flag, field] : numbers) {
      long long number = 0;
      if (arg != flag) continue;
      if (!parse_whole(value, -999999, 999999, number)) return arg + " needs a whole number";
      *field = number;
      known = true;
    }
    if (arg == "--map") {
      if (!parse_map(value, s.conference_map)) return "--map needs HOST=NODE entries";
      known = true;
    }
    // Reached after both tables and --map were tried. The value has been consumed by then, so the
    // complaint names the option and not what followed it.
    if (!known) return "unknown argument " + arg;
  }
  if (dir.empty()) return "layout needs a directory";
  if (layout.door_id.empty()) return "layout needs --door";
  return "";
}

// Fills a program context from the options and lets the program's own writers save it, so the
// files have the form the program itself gives them. The objects the platform is built from are
// declared before it and therefore outlive it.
int lay_out(const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  tl::Console console;
  NoKeys keys;
  NoClock clock;
  NoTone tone;
  NoCommands commands;
  Layout layout;
  // These two values are set before the options are read, so an option given replaces them and one
  // left out keeps them.
  layout.setup.forward_text = "This message was from";
  layout.setup.max_size = 999;
  if (std::string complaint = read_layout_options(args, layout); !complaint.empty())
    return usage(complaint);
  // Done after the options are read, so it applies to the name given as well as to an empty one.
  // 25 is also the width of the name fields in a message header.
  layout.setup.host_sysop = mkqwk::fixed(layout.setup.host_sysop, 25);
  const std::string& dir = layout.dir;

  std::error_code ec;
  // Missing directories above these are made too, including dir itself, and one that is already
  // there is left as it is.
  for (const char* sub : {"QWK", "REP", "WORK"}) fs::create_directories(fs::path(dir) / sub, ec);
  if (ec) return fail("cannot make the directories of " + dir);
  const std::unique_ptr<tl::Files> files = tl::make_host_files(fs::absolute(dir).string());
  tl::Platform platform{console, keys, clock, tone, *files, commands};
  tl::Context ctx{platform};
  ctx.setup = layout.setup;
  ctx.user_name = layout.user_name;
  // These name the three directories made above, relative to dir and in DOS form, each ending in a
  // backslash.
  ctx.paths.qwk_path = "QWK\\";
  ctx.paths.rep_path = "REP\\";
  ctx.paths.work_path = "WORK\\";
  ctx.paths.last_node_tag = ctx.setup.node_tag;
  ctx.paths.last_node_id = ctx.setup.node_id;
  ctx.paths.reserved[3] = " 0 ";
  // Trouble in the writers can show in two ways: as an error code left in the context or as a
  // ProgramEnd thrown through this function. Both have to become a plain failure status here, as
  // nothing further out catches the exception.
  try {
    tl::write_paths_file(ctx);
    // Looked at before the setup is saved, so that an error left by the paths file is reported
    // under its own name and the second file is not begun.
    if (ctx.error.error_code != 0) return fail("cannot write " + dir + "/TARNLINK.DAT");
    tl::save_setup(ctx, layout.door_id);
  } catch (const tl::ProgramEnd&) {
    return fail("cannot write the setup of " + layout.door_id + " in " + dir);
  }
  if (ctx.error.error_code != 0) return fail("cannot write the setup of " + layout.door_id);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no command given");
  const std::string command = argv[1];
  // The command itself is left out, so each command counts its own arguments from 0. With no more
  // words after the command the list is empty, and the command makes its own complaint about what
  // it lacks.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "sample") return make_sample(args);
  if (command == "generate") return make_generated(args);
  if (command == "headers") return list_headers(args);
  if (command == "layout") return lay_out(args);
  return usage("unknown command " + command);
}
