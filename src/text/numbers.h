#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

// " 12 " / "-12 ": how a number is shown on screen.
std::string number_display_form(int64_t value);
// " 12" / "-12": how a number is joined to other text.
std::string number_text_form(int64_t value);
// "12" / "-12": the text form without its leading blank.
std::string trimmed_number(int64_t value);
// The lenient decimal reading: blanks are ignored wherever they stand, an optional
// sign and the digits are taken up to the first other character; no digits give 0.
// Values beyond the range of int64_t are held at its ends.
int64_t read_number(std::string_view text);

}  // namespace tl
