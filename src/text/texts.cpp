/*
 * Byte-wise text helpers that work on copies; a blank is the space alone, except that command_word
 * also quotes for a tab.
 */
#include "text/texts.h"

namespace tl {

std::string fill_cut(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

char upper_az(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string upper_az(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_az(c);
  return out;
}

std::string without_leading_blanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of blanks only gives npos, and substr(npos) would throw.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string without_trailing_blanks(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  // An index, hence the + 1: "ab  " has last = 1 and keeps 2 bytes.
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string command_word(std::string_view word) {
  if (word.find_first_of(" \t") == std::string_view::npos) return std::string(word);
  return "\"" + std::string(word) + "\"";
}

}  // namespace tl
