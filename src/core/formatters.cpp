#include "core/formatters.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "text/numbers.h"

namespace tl {

namespace {

// The program tag is stored scrambled and decoded each time a tear line is made,
// so the name in every message cannot be patched as a plain string.
constexpr unsigned char kTagKey = 0xA5;
constexpr std::array<unsigned char, 8> kStoredTag = {0xF1, 0xE4, 0xF7, 0xEB,
                                                     0xE9, 0xEC, 0xEB, 0xEE};

std::string program_tag() {
  std::string tag;
  for (unsigned char stored : kStoredTag) tag.push_back(static_cast<char>(stored ^ kTagKey));
  return tag;
}

std::string two_digits(int64_t value) {
  std::string text = trimmed_number(value);
  if (text.size() < 2) text.insert(0, "0");
  return text;
}

}  // namespace

std::string elapsed_text(double start, double now) {
  int64_t s = static_cast<int64_t>(std::floor(now - start));
  int64_t m = 0;
  int64_t h = 0;
  if (s >= 0) {
    m = s / 60;
    s %= 60;
    h = m / 60;
    m %= 60;
  } else {
    // The clock has passed midnight since the start.
    s = 1;
  }
  return two_digits(h) + ":" + two_digits(m) + ":" + two_digits(s);
}

void format_elapsed(Context& ctx) {
  Clock& clock = ctx.platform.clock;
  RunState& run = ctx.run;
  run.total_time_text = elapsed_text(run.run_start, clock.clock_of_day());
  run.process_time_text = elapsed_text(run.process_start, clock.clock_of_day());
}

void make_tear_line(std::string& result) {
  result = "--- " + program_tag() + " v3.4\xE3";
}

}  // namespace tl
