#include "text/numbers.h"

#include <charconv>
#include <limits>

namespace tl {

namespace {

// The digits with their sign, between an optional blank before them and an
// optional blank after: every form made in one piece.
std::string number_form(int64_t value, bool blank_before, bool blank_after) {
  char text[24];  // a blank, a sign, 19 digits and a blank
  char* end = text;
  if (blank_before) *end++ = ' ';
  end = std::to_chars(end, text + sizeof text, value).ptr;
  if (blank_after) *end++ = ' ';
  return std::string(text, end);
}

}  // namespace

std::string trimmed_number(int64_t value) {
  return number_form(value, false, false);
}

std::string number_text_form(int64_t value) {
  return number_form(value, value >= 0, false);
}

std::string number_display_form(int64_t value) {
  return number_form(value, value >= 0, true);
}

int64_t read_number(std::string_view text) {
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  bool negative = false;
  bool sign_allowed = true;
  uint64_t value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (sign_allowed && (c == '-' || c == '+')) {
      negative = c == '-';
      sign_allowed = false;
      continue;
    }
    if (c < '0' || c > '9') break;
    sign_allowed = false;
    // The magnitude of the lowest int64_t is one more than the highest.
    const uint64_t limit = negative ? kMax + 1 : kMax;
    const unsigned digit = static_cast<unsigned>(c - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

}  // namespace tl
