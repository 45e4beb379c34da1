/*
 * Checks how 64-bit numbers become text in three forms and how text is read back as a number. Each
 * test is a table of cases and one loop; the value or text streamed after a check names the case
 * that failed.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tl {
namespace {

struct FormCase {
  // A number that is not negative has a blank where the minus would stand, and the display form
  // adds one blank behind: 5 gives " 5 ", " 5" and "5".
  int64_t value;
  const char* display;
  const char* text;
  const char* trimmed;
};

TEST(NumberForms, DisplayTextAndTrimmed) {
  const FormCase cases[] = {
      {0, " 0 ", " 0", "0"},
      {5, " 5 ", " 5", "5"},
      {12, " 12 ", " 12", "12"},
      {-12, "-12 ", "-12", "-12"},
      {3000000000LL, " 3000000000 ", " 3000000000", "3000000000"},
      {std::numeric_limits<int64_t>::max(), " 9223372036854775807 ", " 9223372036854775807",
       "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808 ", "-9223372036854775808",
       "-9223372036854775808"},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(number_display_form(c.value), c.display) << c.value;
    EXPECT_EQ(number_text_form(c.value), c.text) << c.value;
    EXPECT_EQ(trimmed_number(c.value), c.trimmed) << c.value;
  }
}

struct ReadCase {
  const char* text;
  int64_t value;
};

TEST(ReadNumber, LenientDecimalReading) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Reading stops at the first byte that does not fit, and a value out of range becomes the
  // nearest limit.
  const ReadCase cases[] = {
      {"", 0},
      {"abc", 0},
      {"12", 12},
      {"  12  ", 12},
      {"1 2 3", 123},
      {"-5", -5},
      {"- 5", -5},
      {"+7", 7},
      {"12abc", 12},
      {"1.9", 1},
      {"--5", 0},
      {"5-3", 5},
      {"\t4", 0},  // only blanks are passed over
      {"9223372036854775807", kMax},
      {"99999999999999999999", kMax},
      {"-9223372036854775808", kMin},
      {"-99999999999999999999", kMin},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_number(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tl
