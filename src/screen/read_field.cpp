#include "screen/read_field.h"

#include <algorithm>

#include "platform/program_end.h"
#include "text/texts.h"

namespace tl {

namespace {

constexpr size_t kLongestField = 70;  // the 71st character ends the field

// Takes back the last character and blanks the cell left of the cursor, on the
// cursor's row only.
void erase_last(Console& console, std::string& result) {
  if (result.empty()) return;
  result.pop_back();
  const int r = console.row();
  const int c = std::max(console.col() - 1, 1);
  console.locate(r, c);
  console.write(" ");
  console.locate(r, c);
}

char replaced(char key, LetterCase letters) {
  if (key == '"') key = '\'';
  if (key == ';') key = ':';
  if (key == ',') key = '.';
  if (letters == LetterCase::capitals) key = upper_az(key);
  return key;
}

}  // namespace

void read_field(Platform& platform, std::string& result, LetterCase letters) {
  Console& console = platform.console;
  Keys& keys = platform.keys;
  result.clear();
  console.refresh(true);
  for (;;) {
    const std::string key = keys.read_key();
    // No Enter can come any more: the answer would be incomplete, so nothing of
    // it is used.
    if (key.empty() && keys.input_ended()) end_program(kStatusFailed);
    blink_cursor(console);
    if (key.empty()) continue;

    char typed = key[0];
    if (typed == '\0') {
      const char scan = key.size() > 1 ? key[1] : '\0';
      if (scan == 'K' || scan == 'S') {
        erase_last(console, result);
        continue;
      }
      if (scan != 'M') continue;
      typed = ' ';
    } else if (typed == '\r') {
      console.line_end();
      return;
    } else if (typed == '\b') {
      erase_last(console, result);
      continue;
    }

    typed = replaced(typed, letters);
    result.push_back(typed);
    console.write(std::string(1, typed));
    if (result.size() > kLongestField) return;
  }
}

void blink_cursor(Console& console) {
  const int col = console.col();
  const int row = console.row();
  console.locate(row, col);
  console.write("\xDB");
  console.refresh(false);
  console.locate(row, col);
  console.write("\xB0");
  console.refresh(false);
  console.locate(row, col);
  console.write(" ");
  console.locate(row, col);
  console.refresh(false);
}

}  // namespace tl
