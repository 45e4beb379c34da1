/*
 * Turns lsar's JSON report into a list of entries in one forward pass, without building a tree.
 * JsonReader is a cursor over the text: parse_lsar_listing walks the top object, read_entries the
 * array in it, and read_fields flattens each entry into a map that entry_of turns into a
 * ListedEntry. A failed read leaves the cursor at the end of the text, so loops stop by themselves
 * and ok() tells the outcome. One entry that cannot be understood voids the whole listing, so no
 * partial list is returned.
 */
#include "archive/lsar_listing.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

namespace tl {

namespace {

// Just enough JSON for lsar's report: objects, arrays, strings, numbers, literals.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool ok() const { return ok_; }

  // Consumes c only when it is the next character that is not blank; otherwise just the blanks are
  // gone, so a caller can try one character after another.
  bool take(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool peek(char c) {
    skip_blanks();
    return at_ < text_.size() && text_[at_] == c;
  }

  // A string; \u escapes become UTF-8.
  std::string string() {
    std::string out;
    if (!take('"')) return fail();
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return fail();
      c = text_[at_++];
      if (c == 'u') {
        unsigned code = 0;
        const char* from = text_.data() + at_;
        // Near the end of the text fewer than four characters may be left; the clamp keeps the
        // conversion inside the view.
        const char* to = text_.data() + std::min(at_ + 4, text_.size());
        const auto [end, error] = std::from_chars(from, to, code, 16);
        if (error != std::errc() || end != from + 4) return fail();
        append_utf8(out, code);
        at_ += 4;
      } else {
        out += c == 'n'   ? '\n'
               : c == 't' ? '\t'
               : c == 'r' ? '\r'
               : c == 'b' ? '\b'
               : c == 'f' ? '\f'
                          : c;
      }
    }
    // The loop ends at a quote or at the end of the text, so this take tells a closed string from
    // one cut short.
    if (!take('"')) return fail();
    return out;
  }

  // A number or literal as its text; an object or array skipped, as "".
  std::string scalar_or_skip() {
    skip_blanks();
    if (peek('"')) return string();
    if (take('{') || take('[')) {
      skip_nested();
      return "";
    }
    const size_t from = at_;
    while (at_ < text_.size() && text_.find_first_of(",}] \t\r\n", at_) != at_) ++at_;
    // Nothing consumed means a value is absent, as in {"a":}. Failing here keeps an empty result
    // for strings and skipped containers.
    if (from == at_) return fail();
    return std::string(text_.substr(from, at_ - from));
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }

  // Past the end of an object or array whose opening bracket is taken.
  void skip_nested() {
    // Counts brackets without matching their kinds. Strings are read as strings, so a bracket
    // inside a name does not change the depth; text that ends early fails and ends the loop
    // through ok_.
    for (int depth = 1; ok_ && depth > 0;) {
      skip_blanks();
      if (at_ >= text_.size()) {
        fail();
      } else if (text_[at_] == '"') {
        string();
      } else {
        const char c = text_[at_++];
        depth += (c == '{' || c == '[') - (c == '}' || c == ']');
      }
    }
  }

  // The lead byte carries the high bits and each further byte six more: 0xE9 becomes 0xC0|3 and
  // 0x80|0x29, the bytes C3 A9.
  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Moving to the end makes each later take() and peek() false, so callers may check ok() late.
  // The empty string lets string readers return this call directly.
  std::string fail() {
    ok_ = false;
    at_ = text_.size();
    return "";
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view text_;
  size_t at_ = 0;
  bool ok_ = true;
};

using Fields = std::map<std::string, std::string>;

// An object's keys and their scalar values; the opening brace is taken.
Fields read_fields(JsonReader& json) {
  Fields fields;
  if (json.take('}')) return fields;
  do {
    std::string key = json.string();
    // An empty map also serves as the failure result: it has no name or index, so entry_of refuses
    // it even while ok() still holds.
    if (!json.take(':')) return {};
    // A key given twice keeps its last value.
    fields[key] = json.scalar_or_skip();
  } while (json.ok() && json.take(','));
  if (!json.take('}')) return {};
  return fields;
}

// An absent key is false. Apart from "0" and "false" every value counts as set, even the "" left
// by a skipped object.
bool flag(const Fields& fields, const std::string& key) {
  const auto found = fields.find(key);
  return found != fields.end() && found->second != "0" && found->second != "false";
}

std::optional<uint64_t> number(const Fields& fields, const std::string& key) {
  const auto found = fields.find(key);
  // Digits only, so signs, fractions and exponents give nullopt. Nineteen digits reach at most
  // 9999999999999999999, which fits in 64 bits, so stoull cannot throw for range.
  if (found == fields.end() || found->second.empty() ||
      found->second.find_first_not_of("0123456789") != std::string::npos ||
      found->second.size() > 19) {
    return std::nullopt;
  }
  return std::stoull(found->second);
}

std::optional<ListedEntry> entry_of(const Fields& fields) {
  const auto name = fields.find("XADFileName");
  const std::optional<uint64_t> index = number(fields, "XADIndex");
  // The index is what names the entry to the unpacker, so an entry without one is of no use even
  // when its name is known.
  if (name == fields.end() || !index) return std::nullopt;
  ListedEntry e;
  e.name = name->second;
  e.index = *index;
  const std::optional<uint64_t> size = number(fields, "XADFileSize");
  // A missing size is not an error: size stays 0 and size_known tells it from a file that is
  // really empty.
  e.size_known = size.has_value();
  e.size = size.value_or(0);
  e.plain_file = !flag(fields, "XADIsDirectory") && !flag(fields, "XADIsLink") &&
                 !flag(fields, "XADIsResourceFork") && !flag(fields, "XADIsHardLink");
  e.encrypted = flag(fields, "XADIsEncrypted");
  // ZOO and ARC give a CRC-16, under a key of the format's name.
  for (const auto& [key, value] : fields) {
    // The length test asks for something in front of the suffix, so a bare "CRC16" key is passed
    // over. A value above 0xFFFF leaves crc16 unset.
    if (key.size() > 5 && key.ends_with("CRC16")) {
      if (const std::optional<uint64_t> crc = number(fields, key); crc && *crc <= 0xFFFF) {
        e.crc16 = static_cast<uint16_t>(*crc);
      }
    }
  }
  return e;
}

// The array of entries; the opening bracket is taken.
std::optional<std::vector<ListedEntry>> read_entries(JsonReader& json) {
  std::vector<ListedEntry> entries;
  if (json.take(']')) return entries;
  do {
    if (!json.take('{')) return std::nullopt;
    std::optional<ListedEntry> entry = entry_of(read_fields(json));
    // ok() is asked as well because a read can fail after name and index are already in the map.
    if (!entry || !json.ok()) return std::nullopt;
    entries.push_back(std::move(*entry));
  } while (json.take(','));
  if (!json.take(']')) return std::nullopt;
  return entries;
}

}  // namespace

std::optional<std::vector<ListedEntry>> parse_lsar_listing(std::string_view text) {
  JsonReader json(text);
  if (!json.take('{')) return std::nullopt;
  std::optional<std::vector<ListedEntry>> entries;
  do {
    const std::string key = json.string();
    if (!json.take(':')) return std::nullopt;
    // An error means the listing stopped at damage: what follows it is unknown.
    if (key == "lsarError") return std::nullopt;
    // When the value is not an array, take('[') consumes nothing but blanks and the value is
    // skipped like that of any other key.
    if (key == "lsarContents" && json.take('[')) {
      entries = read_entries(json);
      if (!entries) return std::nullopt;
    } else {
      json.scalar_or_skip();
    }
  } while (json.ok() && json.take(','));
  if (!json.ok() || !json.take('}')) return std::nullopt;
  // A well-formed report without lsarContents is an empty listing, not a failure.
  return entries ? entries : std::vector<ListedEntry>{};
}

}  // namespace tl
