/*
 * Tells whether a header block begins another message or ends the messages: first the test for
 * filler, then the text of the block count, then its reach against the file size.
 */
#include "packet/header_damage.h"

#include <algorithm>
#include <string_view>

#include "text/numbers.h"

namespace tl {
namespace {

constexpr size_t kCountAt = 116;

bool is_filler_byte(char c) {
  return c == ' ' || c == '\0' || c == '\x1A';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Digits with blanks only before and after them, and not all zeros.
bool is_whole_count(std::string_view field) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const size_t last = field.find_last_not_of(' ');
  const std::string_view digits = field.substr(first, last - first + 1);
  return std::all_of(digits.begin(), digits.end(), is_digit) &&
         digits.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

HeaderBlockCheck check_header_block(const Block& block, int64_t offset, int64_t file_size) {
  // Filler must be ruled out first: a block of blanks holds no digits and would otherwise be
  // reported as damage.
  if (std::all_of(block.begin(), block.end(), is_filler_byte)) return {HeaderBlockKind::filler, {}};
  const std::string_view field(block.data() + kCountAt, kBlockCountWidth);
  if (!is_whole_count(field)) {
    return {HeaderBlockKind::damaged,
            "its block count \"" + std::string(field) + "\" is not a number of 1 or more"};
  }
  const int64_t blocks = read_number(field);
  // The count takes in the header block itself, and a partial block at the end does not count.
  // With 300 bytes left from offset, 300 / 128 gives 2, so a count of 2 passes and 3 is damage.
  if (file_size >= 0 && blocks > (file_size - offset) / static_cast<int64_t>(kBlockSize)) {
    return {HeaderBlockKind::damaged,
            "its " + std::to_string(blocks) + " blocks run past the end of the file"};
  }
  return {};
}

}  // namespace tl
