/*
 * Turns recorded message ids into text lines and back, and loads or saves the whole table through
 * the shared history calls. Loading starts from an empty table and adds the lines that parse in
 * file order, so the last of them becomes the newest entry. Saving writes a new file first and
 * puts it in place as a step of its own, so a caller can do other work between the two.
 */
#include "dupes/message_id_file.h"

#include <memory>

#include "dupes/history_file.h"
#include "text/numbers.h"

namespace tl {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// The file is written in pieces of about this size, never as one text.
constexpr size_t kWritePiece = 64 * 1024;

std::string id_file_name(const Context& ctx) {
  return ctx.run.source_id + ".MID";
}

std::string hex16(uint64_t value) {
  std::string text(16, '0');
  // Filled from the right, four bits at a time, so leading zeros stay: 0x1F gives fourteen zeros
  // and then "1f".
  for (size_t at = 16; at-- > 0; value >>= 4) text[at] = kHexDigits[value & 15];
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> parse_hex16(std::string_view text) {
  // Sixteen digits of four bits fill the 64-bit value exactly, so the shifts below lose nothing.
  if (text.size() != 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<int64_t> parse_conference(std::string_view text) {
  // At most 18 digits keep the value below 10^18, which int64_t holds, so the multiplication can
  // not overflow. A sign is refused like any other non-digit.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// CR and LF would end the line early, and "%" has to be escaped itself or unescape would take it
// for the start of a code. Blanks and bytes from 0x80 up stay as they are.
bool escaped(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%';
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      out += text[at];
      continue;
    }
    // Both digits must be there: in "a%2" the sign is at 1 and 1 + 2 reaches the size 3, so the
    // text is refused.
    if (at + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[at + 1]);
    const int low = hex_digit(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return out;
}

// The next field of line up to a blank; the line keeps what follows the blank.
std::string_view next_field(std::string_view& line) {
  const size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  // Without a blank the rest of the line is the field and nothing remains, so the number parsers
  // that follow get empty text and refuse the line.
  line = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
  return field;
}

}  // namespace

std::string message_id_line(const MessageIdEntry& entry) {
  std::string line = trimmed_number(entry.conference) + " " + hex16(entry.stamp) + " " +
                     hex16(entry.key_digest) + " ";
  for (char c : entry.id) {
    const auto byte = static_cast<unsigned char>(c);
    if (!escaped(byte)) {
      line += c;
      continue;
    }
    line += '%';
    line += kHexDigits[byte >> 4];
    line += kHexDigits[byte & 15];
  }
  return line;
}

std::optional<MessageIdEntry> parse_message_id_line(std::string_view line) {
  // The order of these calls matters, since each one shortens the line. What is left after the
  // third is the id, which may hold blanks of its own.
  const std::optional<int64_t> conference = parse_conference(next_field(line));
  const std::optional<uint64_t> stamp = parse_hex16(next_field(line));
  const std::optional<uint64_t> key = parse_hex16(next_field(line));
  std::optional<std::string> id = unescape(line);
  if (!conference || !stamp || !key || !id || id->empty()) return std::nullopt;
  return MessageIdEntry{*conference, *stamp, *key, std::move(*id)};
}

void load_message_id_file(Context& ctx, MessageIdTable& ids) {
  ids = MessageIdTable{};
  const std::string name = id_file_name(ctx);
  std::unique_ptr<InputFile> file;
  if (!open_history_file(ctx, name, file)) return;
  TextReader reader(*file);
  if (!skip_history_heading(ctx, reader, name)) return;
  std::string line;
  while (next_history_line(ctx, reader, name, line)) {
    // Added through add_message_id, not pushed straight into the entries, so that the lookups are
    // built and a file that is too long keeps only its newest ids.
    if (std::optional<MessageIdEntry> entry = parse_message_id_line(line))
      add_message_id(ids, std::move(*entry));
  }
}

std::unique_ptr<OutputFile> write_message_id_file(Context& ctx, const MessageIdTable& ids) {
  const std::string path = id_file_name(ctx);
  std::unique_ptr<OutputFile> file = replace_history_file(ctx, path);
  std::string text = history_heading(ctx, static_cast<int64_t>(ids.entries.size()), "Ids");
  for (const MessageIdEntry& entry : ids.entries) {
    text += message_id_line(entry) + "\r\n";
    if (text.size() < kWritePiece) continue;
    write_history_text(ctx, *file, path, text);
    text.clear();
  }
  // The rest after the last full piece; for a short table this is the whole file, heading
  // included.
  write_history_text(ctx, *file, path, text);
  return file;
}

void place_message_id_file(Context& ctx, OutputFile& file) {
  place_history_file(ctx, file, id_file_name(ctx));
}

void save_message_id_file(Context& ctx, const MessageIdTable& ids) {
  // The temporary that owns the file lives to the end of this statement, so the reference stays
  // valid while the file is placed.
  place_message_id_file(ctx, *write_message_id_file(ctx, ids));
}

}  // namespace tl
