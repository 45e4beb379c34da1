/*
 * Reads the sections of a headers file once, front to back, and hands out the one whose name is
 * the message's byte offset, if it is sound, unique and agrees with the raw header. next_section
 * finds a heading and holds it in pending_; read_body consumes its lines and leaves the following
 * heading there. Nothing is read twice, so section_for must be called with rising offsets, and
 * finish last, to count the sections left over.
 */
#include "packet/headers_dat.h"

#include <algorithm>

#include "text/texts.h"

namespace tl {
namespace {

// A longer key is no key: raw mail header names are short.
constexpr size_t kMaxKeyBytes = 256;

std::string_view trim_blanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_az(x) == upper_az(y);
         });
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character is_hex_digit has accepted; digits sort below letters, so one comparison
// parts them. 'c' gives 'C' - 'A' + 10 = 12.
int hex_value(char c) {
  if (c <= '9') return c - '0';
  return upper_az(c) - 'A' + 10;
}

// The offset a section line "[80]" names (any case, leading zeros, blanks inside
// the brackets); nullopt for any other name.
std::optional<int64_t> parse_section_name(std::string_view line) {
  // "[ 0080 ]" loses its brackets, blanks and leading zeros to become "80", which is 8 * 16 + 0 =
  // 128.
  line = trim_blanks(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  std::string_view name = trim_blanks(line.substr(1, line.size() - 2));
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_hex_digit)) return std::nullopt;
  const size_t first = name.find_first_not_of('0');
  name = first == std::string_view::npos ? "0" : name.substr(first);
  // Fifteen hex digits are 60 bits and fit int64_t; a sixteenth could overflow it. Leading zeros
  // are gone by now and do not count.
  if (name.size() > 15) return std::nullopt;
  int64_t offset = 0;
  for (char c : name) offset = offset * 16 + hex_value(c);
  return offset;
}

bool is_end_line(std::string_view line) {
  return same_key(trim_blanks(line), "!eof");
}

void append_kept(std::string& value, std::string_view more) {
  // The inner min keeps the unsigned subtraction from wrapping; once the value is full, nothing
  // more is added.
  value.append(more.substr(0, kKeptValueBytes - std::min(value.size(), kKeptValueBytes)));
}

// True when the long value is missing or begins with the header's field.
bool begins_with_field(const std::string* long_value, std::string_view field) {
  if (long_value == nullptr) return true;
  field = trim_blanks(field);
  return long_value->size() >= field.size() && long_value->compare(0, field.size(), field) == 0;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

const std::string* find_field(const HeaderSection& section, std::string_view key) {
  for (const HeaderField& field : section.fields)
    if (same_key(field.key, key)) return &field.value;
  return nullptr;
}

bool section_aligned(const HeaderSection& section, const RawHeaderNames& names) {
  std::string_view subject = names.subject;
  // A part marker an earlier split wrote over the subject's last three characters.
  if (subject.size() >= 25 && subject[22] == '[' && is_digit(subject[23]) && subject[24] == ']')
    subject = subject.substr(0, 22);
  const std::string* sender = find_field(section, "Sender");
  // From stands in for the sender only when the section has no Sender.
  if (sender == nullptr) sender = find_field(section, "From");
  return begins_with_field(find_field(section, "To"), names.to_name) &&
         begins_with_field(sender, names.from_name) &&
         begins_with_field(find_field(section, "Subject"), subject);
}

bool HeadersDatReader::read_line(Line& line) {
  if (ended_) return false;
  const FileError e = lines_.read_line(line.text);
  if (e != kNoError) {
    // The plain end of the file is no error. Another failure stays in error_, which later calls
    // return again.
    if (e != kErrReadPastEnd) error_ = e;
    ended_ = true;
    return false;
  }
  // The reader cuts a longer line to this length.
  line.damaged = line.text.size() >= kMaxHeadersLine || line.text.find('\0') != std::string::npos;
  return true;
}

bool HeadersDatReader::next_section() {
  if (pending_) return true;
  // Only the first call searches for a heading. After that read_body finds them, so nothing
  // pending means the sections are over.
  if (started_) return false;
  started_ = true;
  // What stands before the first section belongs to none.
  Line line;
  while (read_line(line)) {
    if (!line.text.empty() && line.text[0] == '[') {
      // A damaged heading still opens a section, one without an offset. Its lines are then dropped
      // with it and not taken for part of the section before.
      pending_ = Pending{line.damaged ? std::nullopt : parse_section_name(line.text)};
      return true;
    }
    if (!line.damaged && is_end_line(line.text)) break;
  }
  ended_ = true;
  return false;
}

// Consumes the pending section up to the next heading, the end line or the end of the file. With a
// null section the lines are only skipped. Unsound lines do not stop the reading, since the next
// heading must still be reached.
bool HeadersDatReader::read_body(HeaderSection* section) {
  pending_.reset();
  bool sound = true;
  bool keyed = false;  // a key line came: a folded line has a value to continue
  HeaderField* continuing = nullptr;
  Line line;
  while (read_line(line)) {
    const std::string_view text = line.text;
    if (!text.empty() && text[0] == '[') {
      pending_ = Pending{line.damaged ? std::nullopt : parse_section_name(text)};
      return sound;
    }
    if (line.damaged) {
      sound = false;
      continue;
    }
    const std::string_view trimmed = trim_blanks(text);
    // The test for an empty line comes first, so text[0] exists here and below.
    if (trimmed.empty() || text[0] == ';') continue;
    if (is_end_line(text)) break;
    if (text[0] == ' ' || text[0] == '\t') {
      // A folded line before the first key makes the section unsound. One that follows a key whose
      // value is not kept is passed over quietly. "Subject: a long" followed by " one" gives "a
      // long one".
      if (!keyed) sound = false;
      if (continuing != nullptr) {
        append_kept(continuing->value, " ");
        append_kept(continuing->value, trimmed);
      }
      continue;
    }
    // The first of the two separators splits the line, so "To: a=b" has the key "To" and the value
    // "a=b".
    const size_t at = text.find_first_of(":=");
    const std::string_view key =
        at == std::string_view::npos ? std::string_view{} : trim_blanks(text.substr(0, at));
    if (key.empty() || key.size() > kMaxKeyBytes) {
      sound = false;
      continue;
    }
    keyed = true;
    // Cleared before emplace_back, which may move the fields and leave the old pointer dangling.
    // It also keeps folded lines of a skipped key from joining the previous value.
    continuing = nullptr;
    // The first field of a name wins; repeats and fields beyond the limit are left out without
    // making the section unsound.
    if (section == nullptr || find_field(*section, key) != nullptr ||
        section->fields.size() >= kKeptFields)
      continue;
    HeaderField& field = section->fields.emplace_back();
    field.key = std::string(key);
    append_kept(field.value, trim_blanks(text.substr(at + 1)));
    continuing = &field;
  }
  ended_ = true;
  return sound;
}

FileError HeadersDatReader::section_for(int64_t offset, const RawHeaderNames& names,
                                        std::optional<HeaderSection>& out) {
  out.reset();
  while (next_section()) {
    const std::optional<int64_t> name = pending_->offset;
    // A section further on stays pending for a later message. With sections [80] and [200], a
    // message at 256 drops [80] if it is still pending and gets nothing; [200] waits for the
    // message at 512.
    if (name && *name > offset) break;
    if (!name || *name < offset) {
      read_body(nullptr);
      ++counts_.dropped;
      continue;
    }
    HeaderSection section;
    const bool sound = read_body(&section);
    // A second section of the same name: neither can be told to be the right one.
    bool repeated = false;
    // Repeats are recognised only when they follow directly. Two sections of one name add 2 to
    // dropped: one here, one below for the first.
    while (pending_ && pending_->offset == offset) {
      repeated = true;
      read_body(nullptr);
      ++counts_.dropped;
    }
    if (!sound || repeated || !section_aligned(section, names)) {
      ++counts_.dropped;
      break;
    }
    ++counts_.used;
    out = std::move(section);
    break;
  }
  return error_;
}

FileError HeadersDatReader::finish() {
  while (next_section()) {
    read_body(nullptr);
    ++counts_.dropped;
  }
  return error_;
}

}  // namespace tl
