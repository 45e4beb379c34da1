#pragma once
// Building QWK packets for the demo, the tests and the benchmarks: messages in
// the 128-byte block layout, the control file, and the ZIP made with zip.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace mkqwk {

constexpr char line_end = '\xE3';

// One message of MESSAGES.DAT. Texts are cut or blank-filled to their field widths.
struct QwkMessage {
  char status = ' ';
  int number = 0;
  std::string date = "01-01-26";  // MM-DD-YY
  std::string time = "00:00";     // HH:MM
  std::string to;
  std::string from;
  std::string subject;
  std::string reference;  // empty, or the number of the message replied to
  int conference = 0;     // 0 to 65535, low byte first in the header
  char net_tag = ' ';     // '*' when the body carries a network origin line
  std::string body;       // the text, lines ended with 0xE3
  char fill = ' ';        // what pads the last block: blank, or NUL
  // How the block count is spelled: 0 "12    ", 1 "    12", 2 " 12   ".
  int count_style = 0;
  // Leave the body out and write a header-only record of this block count
  // (0 gives a header that ends the messages, 1 a message without body).
  int forced_block_count = -1;
  // The lines of its HEADERS.DAT section ("Key: value"), none for no section.
  std::vector<std::string> header_lines;
};

struct Conference {
  int number = 0;
  std::string name;
};

// What CONTROL.DAT tells about the host and the packet.
struct ControlInfo {
  std::string bbs_name;
  std::string city;
  std::string phone;
  std::string sysop;  // written as "<sysop>, Sysop"
  std::string bbs_id;
  std::string created;  // "MM-DD-YYYY,HH:MM:SS"
  std::string user_name;
  std::vector<Conference> conferences;
};

// Header-only, so that mkqwk stays one program built from one source file.

// text cut or filled (with blanks unless told) to width bytes.
inline std::string fixed(const std::string& text, size_t width, char fill = ' ') {
  std::string out = text.substr(0, width);
  out.resize(width, fill);
  return out;
}

// The number of 128-byte blocks of a message, header included.
inline int block_count_of(const QwkMessage& message) {
  if (message.forced_block_count >= 0) return message.forced_block_count;
  return 1 + static_cast<int>((message.body.size() + 127) / 128);
}

inline std::string block_count_text(int count, int style) {
  const std::string digits = std::to_string(count);
  switch (style) {
    case 1:
      return std::string(6 - std::min<size_t>(6, digits.size()), ' ') + digits;
    case 2:
      return fixed(" " + digits, 6);
    default:
      return fixed(digits, 6);
  }
}

// The fields of a header block as they are stored, each a text cut or blank-filled
// to its width; the defaults are a plain message of one body block in conference 1.
struct HeaderFields {
  char status = ' ';
  std::string number = "1";
  std::string date = "12-01-26";
  std::string time = "09:30";
  std::string to = "ALL";
  std::string from = "JOHN DOE";
  std::string subject = "HELLO";
  std::string password;
  std::string reference;
  std::string count = " 2";  // the block count text
  unsigned char conf_low = 1;
  unsigned char conf_high = 0;
  std::string logical = "  ";  // the logical message number, two bytes
  char net_tag = ' ';
};

// The 128-byte header block of the fields.
inline std::string header_block(const HeaderFields& h) {
  std::string out;
  out.reserve(128);
  out += h.status;
  out += fixed(h.number, 7);
  out += fixed(h.date, 8);
  out += fixed(h.time, 5);
  out += fixed(h.to, 25);
  out += fixed(h.from, 25);
  out += fixed(h.subject, 25);
  out += fixed(h.password, 12);
  out += fixed(h.reference, 8);
  out += fixed(h.count, 6);
  out += '\xE1';
  out += static_cast<char>(h.conf_low);
  out += static_cast<char>(h.conf_high);
  out += fixed(h.logical, 2);
  out += h.net_tag;
  return out;
}

// Text cut into whole blocks (at least one), the last one filled with fill.
inline std::string body_blocks(const std::string& text, char fill = ' ') {
  std::string out = text;
  out.resize(std::max<size_t>(1, (text.size() + 127) / 128) * 128, fill);
  return out;
}

// The header block and the body blocks of one message.
inline std::string message_blocks(const QwkMessage& message) {
  const int blocks = block_count_of(message);
  HeaderFields h;
  h.status = message.status;
  h.number = std::to_string(message.number);
  h.date = message.date;
  h.time = message.time;
  h.to = message.to;
  h.from = message.from;
  h.subject = message.subject;
  h.reference = message.reference;
  h.count = block_count_text(blocks, message.count_style);
  h.conf_low = static_cast<unsigned char>(message.conference & 0xFF);
  h.conf_high = static_cast<unsigned char>((message.conference >> 8) & 0xFF);
  h.logical = {static_cast<char>(message.number & 0xFF),  // low byte first
               static_cast<char>((message.number >> 8) & 0xFF)};
  h.net_tag = message.net_tag;
  const std::string header = header_block(h);
  if (message.forced_block_count >= 0) return header;
  std::string body = message.body;
  body.resize(128 * static_cast<size_t>(blocks - 1), message.fill);
  return header + body;
}

// HEADERS.DAT for the messages laid out after the packet header block: for each
// message with header lines, "[<hex offset of its header>]" and the lines, CR LF,
// then a blank line.
inline std::string headers_dat(const std::vector<QwkMessage>& messages) {
  std::string out;
  long offset = 128;
  for (const QwkMessage& message : messages) {
    if (!message.header_lines.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "[%lx]\r\n", offset);
      out += name;
      for (const std::string& line : message.header_lines) out += line + "\r\n";
      out += "\r\n";
    }
    offset += 128L * block_count_of(message);
  }
  return out;
}

// The first block of MESSAGES.DAT: the producer's text, blank-filled.
inline std::string packet_header_block(const std::string& producer_text) {
  return fixed(producer_text, 128);
}

// CONTROL.DAT with CR LF lines, for a packet of message_count messages.
inline std::string control_file(const ControlInfo& info, int message_count) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  line(info.bbs_name);
  line(info.city);
  line(info.phone);
  line(info.sysop + ", Sysop");
  line("0000," + info.bbs_id);
  line(info.created);
  line(info.user_name);
  line("");   // menu name
  line("0");  // netmail conference
  line(std::to_string(message_count));
  line(std::to_string(static_cast<int>(info.conferences.size()) - 1));
  for (const Conference& conference : info.conferences) {
    line(std::to_string(conference.number));
    line(conference.name);
  }
  line("HELLO");
  line("NEWS");
  line("GOODBYE");
  return out;
}

// Words wrapped into lines of at most width characters, each ended with 0xE3.
inline std::string wrap_text(const std::string& words, size_t width = 72) {
  std::string out;
  std::string line;
  size_t start = 0;
  while (start < words.size()) {
    size_t stop = words.find(' ', start);
    if (stop == std::string::npos) stop = words.size();
    const std::string word = words.substr(start, stop - start);
    start = stop + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + line_end;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += line + line_end;
  return out;
}

// Writes bytes to path through a temporary file beside it. Returns an error text,
// empty on success.
inline std::string write_file(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".mkqwk-" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return "cannot write " + path;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  return "";
}

// Makes the ZIP archive at path from the named members (name, bytes) with the zip
// program; the archive appears whole or not at all. Returns an error text.
inline std::string write_zip(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& members) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::absolute(path, ec);
  if (ec) return "cannot use " + path;
  std::string pattern = (fs::temp_directory_path() / "mkqwk-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "cannot make a temporary directory";
  const fs::path work = pattern;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{work};

  for (const auto& [name, bytes] : members) {
    if (std::string error = write_file((work / name).string(), bytes); !error.empty()) return error;
  }
  const fs::path archive = target.parent_path() / (".mkqwk-" + std::to_string(getpid()) + ".zip");
  std::vector<std::string> words{"zip", "-q", "-X", "-9", archive.string()};
  for (const auto& member : members) words.push_back(member.first);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) return "cannot start zip";
  if (child == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    execvp("zip", argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return "cannot wait for zip";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove(archive, ec);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "cannot run zip (is it installed?)";
    return "zip failed making " + path;
  }
  fs::rename(archive, target, ec);
  if (ec) {
    fs::remove(archive, ec);
    return "cannot write " + path;
  }
  return "";
}

}  // namespace mkqwk
