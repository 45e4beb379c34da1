#pragma once
// Helpers of the end-to-end tests: a directory laid out for a run of the real
// binary, the tools beside it (mkqwk, unzip), and an independent model of the
// reply message file a simple setup must give.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qwk_packet.h"
#include "support/run_files.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"
#include "support/tools.h"

namespace e2e {

namespace fs = std::filesystem;

using tl::test::TempDir;

using tl::test::read_bytes;
using tl::test::write_bytes;

using tl::test::run_tool;
using tl::test::ToolResult;

// One member of a ZIP archive, extracted with unzip.
inline std::optional<std::string> zip_member(const fs::path& archive, const std::string& member) {
  ToolResult result = run_tool(archive.parent_path(), {"unzip", "-p", archive.string(), member});
  if (result.status != 0) return std::nullopt;
  return result.out;
}

// The names of an archive's members.
inline std::vector<std::string> zip_members(const fs::path& archive) {
  ToolResult result = run_tool(archive.parent_path(), {"unzip", "-Z1", archive.string()});
  std::vector<std::string> names;
  size_t start = 0;
  while (start < result.out.size()) {
    size_t stop = result.out.find('\n', start);
    if (stop == std::string::npos) stop = result.out.size();
    if (stop > start) names.push_back(result.out.substr(start, stop - start));
    start = stop + 1;
  }
  return names;
}

// " 12" / "-12": how numbers are joined to text in the written files.
inline std::string text_form(int64_t value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

using mkqwk::fixed;

// TARNLINK.DAT: packets in QWK\ and REP\, the work file in WORK\.
inline std::string paths_file(const std::string& node_id, const std::string& user_name) {
  return tl::test::paths_file_bytes(tl::test::run_paths("Node Tag", node_id), user_name);
}

// The options of a pair's setup that the tests vary, and the account name; no map
// entries: conferences stay as read.
struct Setup : tl::ConversionSetup {
  std::string user_name = "DALE WHITCOMB";
  Setup() {
    host_tag = "Harbour Light BBS 503-555-0142";
    host_sysop = "MARA QUINN               ";
    node_id = "MYBBS";
    node_sysop = "DALE WHITCOMB";
    node_tag = "My Little BBS * Springfield";
    forward_text = "This message was from";
    max_size = 999;
    windows = tl::kWindowOff;
  }
};

// The setup file <door id>.CFG as the setup screens write it.
inline std::string setup_file(const Setup& s) {
  return tl::test::setup_file_bytes(s, s.user_name);
}

// A run directory with a paths file, a setup for door id HOST and a packet.
struct RunDir {
  TempDir temp;
  Setup setup;

  const fs::path& dir() const { return temp.path; }

  void lay_out() const {
    tl::test::lay_out_run_directory(dir(), paths_file(setup.node_id, setup.user_name),
                                    setup_file(setup));
  }

  // Generates QWK/<id>.QWK and returns its MESSAGES.DAT.
  std::string generate(const std::string& id, std::vector<std::string> options) const {
    std::vector<std::string> args{MKQWK_BINARY, "generate",
                                  (dir() / "QWK" / (id + ".QWK")).string()};
    args.insert(args.end(), options.begin(), options.end());
    const ToolResult made = run_tool(dir(), args);
    EXPECT_EQ(made.status, 0) << "mkqwk failed";
    return zip_member(dir() / "QWK" / (id + ".QWK"), "MESSAGES.DAT").value_or("");
  }

  tl::test::BinaryResult run(const std::vector<std::string>& args) const {
    return tl::test::run_binary(dir(), args);
  }

  std::optional<std::string> reply(const std::string& rep, const std::string& msg) const {
    const fs::path archive = dir() / "REP" / rep;
    if (!fs::exists(archive)) return std::nullopt;
    return zip_member(archive, msg);
  }
};

// The last summary line of the run directory's TARNLINK.LOG, or empty text.
inline std::string logged_summary(const fs::path& dir) {
  if (!fs::exists(dir / "TARNLINK.LOG")) return "";
  const std::string log = read_bytes(dir / "TARNLINK.LOG");
  const size_t at = log.rfind("TARNLINK summary: ");
  if (at == std::string::npos) return "";
  return log.substr(at, log.find("\r\n", at) - at);
}

// True when out printed line as one whole line.
inline bool printed_line(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The names in a directory, sorted, directories marked with a final "/".
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    // The lock files, the run directory's and the user's in a REP directory, are made
    // by the first run and kept for good.
    const std::string name = e.path().filename().string();
    if (name == "TARNLINK.LCK" || (name.starts_with(".tarnlink-") && name.ends_with(".lock")))
      continue;
    names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ------------------------------------------------------------------ the model
//
// What the reply message file must hold for a friendly door (type 0), private
// messages left alone, no status message, no split (every message below max
// size), worked out from the message file and the conversion rules alone.

struct Model {
  std::string msg;                 // the expected reply message file
  int64_t written = 0;             // messages in it
  int64_t tested = 0;              // messages offered to the duplicate test
  std::vector<int> written_index;  // 0-based index in the packet of each written message
};

inline int64_t lenient_number(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  size_t at = 0;
  bool negative = false;
  if (at < kept.size() && (kept[at] == '-' || kept[at] == '+')) negative = kept[at++] == '-';
  int64_t value = 0;
  for (; at < kept.size() && kept[at] >= '0' && kept[at] <= '9'; ++at)
    value = value * 10 + (kept[at] - '0');
  return negative ? -value : value;
}

inline bool starts_upper(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// direction 'I' or 'O'; skip holds packet indexes the duplicate test drops.
inline Model expected_reply(const std::string& dat, const Setup& setup, char direction,
                            const std::string& target_id, const std::set<int>& skip = {}) {
  const std::string sysop_name = direction == 'I' ? setup.host_sysop : setup.node_sysop;
  const std::string origin_tag = direction == 'I' ? setup.host_tag : setup.node_tag;
  const std::string tear = "--- TARNLINK v3.4\xE3";
  Model model;
  model.msg = fixed(target_id, 128);
  size_t at = 128;
  for (int index = 0; at + 128 <= dat.size(); ++index) {
    const std::string header = dat.substr(at, 128);
    at += 128;
    const int64_t blocks = lenient_number(header.substr(116, 6));
    if (blocks == 0) break;
    if (blocks == 1) continue;
    const size_t body_bytes = 128 * static_cast<size_t>(blocks - 1);
    if (at + body_bytes > dat.size()) break;  // a packet cut inside a message
    const std::string body = dat.substr(at, body_bytes);
    at += body_bytes;

    const unsigned high = static_cast<unsigned char>(header[124]);
    int64_t conference = (high == 0x20 ? 0 : high * 256) + static_cast<unsigned char>(header[123]);
    if (!setup.conference_map.empty()) {
      std::optional<int64_t> mapped;
      for (const tl::ConferenceEntry& entry : setup.conference_map) {
        if (entry.node_conference == "x") continue;
        const int64_t node = lenient_number(entry.node_conference);
        if (direction == 'I' && entry.host_conference == conference) mapped = node;
        if (direction == 'O' && node == conference) mapped = entry.host_conference;
        if (mapped) break;
      }
      if (!mapped) continue;
      conference = *mapped;
    }
    ++model.tested;
    if (skip.count(index)) continue;

    std::string to = header.substr(21, 25);
    std::string from = header.substr(46, 25);
    std::string subject = header.substr(71, 25);
    if (starts_upper(subject, "RE: ")) subject = fixed(subject.substr(4), 25);
    if (subject.starts_with("(R)")) subject = fixed(subject.substr(3), 25);
    if (from.starts_with("SYSOP")) from = fixed(sysop_name, 25);
    if (to.starts_with("SYSOP")) to = fixed(sysop_name, 25);

    bool origin_present = header[127] == '*';
    for (size_t block = 1; block + 1 <= static_cast<size_t>(blocks - 1); ++block)
      if (body.substr(128 * block, 128).find("\xE3 * Orig") != std::string::npos)
        origin_present = true;

    const std::string last = body.substr(body.size() - 128);
    size_t keep = 1;
    for (size_t i = 127; i >= 1; --i)
      if (last[i] != ' ' && last[i] != '\0') {
        keep = i + 1;
        break;
      }
    const std::string trailer =
        origin_present ? std::string("\xE3") : "\xE3" + tear + " * Origin: " + origin_tag + "\xE3";
    std::string stream =
        body.substr(0, body.size() - 128) + last.substr(0, keep) + trailer + std::string(768, '\0');
    const int64_t written_blocks = blocks + 1;
    stream.resize(128 * static_cast<size_t>(written_blocks - 1));
    for (char& c : stream)
      if (c == '\0') c = ' ';

    std::string out;
    out += header[0];
    out += fixed(text_form(conference), 7);
    out += header.substr(8, 8) + header.substr(16, 5) + to + from + subject;
    out += std::string(20, ' ');
    out += fixed(text_form(written_blocks), 6);
    out += '\xE1';
    out += static_cast<char>(conference & 0xFF);
    out += static_cast<char>((conference >> 8) & 0xFF);
    out += "  *";
    model.msg += out + stream;
    ++model.written;
    model.written_index.push_back(index);
  }
  return model;
}

}  // namespace e2e
