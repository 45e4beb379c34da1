#include "packet/headers_dat_section.h"

#include <algorithm>
#include <string_view>

#include "packet/subject_rule.h"
#include "text/texts.h"

namespace tl {
namespace {

// Keys carried as they are, each in its place of the written order.
constexpr std::string_view kAfterFormat[] = {"In-Reply-To", "WhenWritten"};
constexpr std::string_view kAfterSenderNetAddr[] = {"Organization", "Reply-To"};
constexpr std::string_view kAfterMsgid[] = {"X-FTN-REPLY", "X-FTN-PID", "X-FTN-TID"};
constexpr std::string_view kAfterChrs[] = {"Editor", "Columns", "Tags"};

bool is_true(std::string_view value) {
  const std::string word = upper_az(value);
  if (word == "TRUE" || word == "YES" || word == "ON") return true;
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         word.find_first_not_of('0') != std::string::npos;
}

// "UTF-8 4" and the like: the character set a receiver would give the body.
bool says_utf8(std::string_view chrs) {
  const std::string word = upper_az(chrs.substr(0, chrs.find_first_of(" \t")));
  return word == "UTF-8" || word == "UTF8";
}

// The value cut to what a line may hold (never inside a UTF-8 character of a UTF-8
// section), with no byte that would end the line.
std::string line_value(std::string_view value, bool utf8, size_t limit = kMaxWrittenValue) {
  size_t size = std::min(value.size(), limit);
  if (utf8 && size < value.size()) {
    while (size > 0 && (static_cast<unsigned char>(value[size]) & 0xC0) == 0x80) --size;
  }
  std::string out(value.substr(0, size));
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
  return out;
}

struct SectionText {
  const HeaderSection& section;
  bool utf8 = false;
  std::string text;

  void put(std::string_view key, std::string_view value, std::string_view separator = ": ") {
    text.append(key).append(separator).append(line_value(value, utf8)).append("\r\n");
  }
  void carry(std::string_view key) {
    if (const std::string* value = find_field(section, key)) put(key, *value);
  }
  template <size_t N>
  void carry(const std::string_view (&keys)[N]) {
    for (std::string_view key : keys) carry(key);
  }
};

std::string rewritten_subject(const std::string& subject, const SectionRewrite& rewrite,
                              bool utf8) {
  const std::string kept(without_reply_prefixes(subject));
  if (rewrite.part_number == 0) return kept;
  const std::string marker = " [" + std::to_string(rewrite.part_number) + "]";
  return line_value(kept, utf8, kMaxWrittenValue - marker.size()) + marker;
}

}  // namespace

std::string section_name(int64_t offset) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[offset % 16]);
    offset /= 16;
  } while (offset > 0);
  return "[" + digits + "]";
}

std::string headers_dat_section(int64_t offset, const HeaderSection& section,
                                const SectionRewrite& rewrite) {
  const std::string* utf8 = find_field(section, "Utf8");
  SectionText out{section, utf8 != nullptr && is_true(*utf8), section_name(offset) + "\r\n"};
  // A receiving base refuses a second message with an id it holds: later parts and
  // a saved duplicate go without one.
  const bool keep_ids = rewrite.part_number <= 1 && !rewrite.duplicate_saved;

  out.put("Utf8", utf8 != nullptr ? *utf8 : "false", " = ");
  if (const std::string* format = find_field(section, "Format")) out.put("Format", *format, " = ");
  if (keep_ids) out.carry("Message-ID");
  out.carry(kAfterFormat);

  const std::string* sender = find_field(section, "Sender");
  const std::string* from = find_field(section, "From");
  const std::string* named = sender != nullptr ? sender : from;
  out.put("Sender",
          rewrite.new_from ? *rewrite.new_from : (named != nullptr ? *named : rewrite.header_from));
  if (from != nullptr) out.put("From", rewrite.new_from ? *rewrite.new_from : *from);
  if (!rewrite.hostile_door) out.carry("SenderNetAddr");
  out.carry(kAfterSenderNetAddr);

  if (const std::string* subject = find_field(section, "Subject"))
    out.put("Subject", rewritten_subject(*subject, rewrite, out.utf8));
  if (rewrite.new_to) {
    out.put("To", *rewrite.new_to);
  } else {
    out.carry("To");
  }
  if (keep_ids) out.carry("X-FTN-MSGID");
  out.carry(kAfterMsgid);
  // A UTF-8 set named over a body that is not UTF-8 would make a receiver misread it.
  const std::string* chrs = find_field(section, "X-FTN-CHRS");
  if (chrs != nullptr && (out.utf8 || !says_utf8(*chrs))) out.put("X-FTN-CHRS", *chrs);
  out.carry(kAfterChrs);
  out.put("Conference", std::to_string(rewrite.conference));
  out.text += "\r\n";
  return std::move(out.text);
}

}  // namespace tl
