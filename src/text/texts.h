#pragma once

#include <string>
#include <string_view>

namespace tl {

// The text filled with blanks and cut to exactly width bytes.
std::string fill_cut(std::string_view text, size_t width);
// a..z turned into A..Z; every other byte unchanged. The one case folding of the
// program: DOS names, command tails and typed answers all fold this way.
char upper_az(char c);
std::string upper_az(std::string_view text);
std::string without_leading_blanks(std::string_view text);
std::string without_trailing_blanks(std::string_view text);
// A word of a command text: in double quotes when it holds a blank, so the command
// interpreter takes it whole; as it is otherwise.
std::string command_word(std::string_view word);

}  // namespace tl
