#include "text/numbers.h"

#include <limits>

namespace tl {

std::string trimmed_number(int64_t value) {
  return std::to_string(value);
}

std::string number_text_form(int64_t value) {
  return value < 0 ? trimmed_number(value) : " " + trimmed_number(value);
}

std::string number_display_form(int64_t value) {
  return number_text_form(value) + " ";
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
