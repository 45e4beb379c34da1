#pragma once

#include <string>
#include <string_view>

namespace tl {

// The command line as the program reads it. Arguments come as UTF-8 and the program's
// texts are code page 437, as typed keys are, so "hé" is H and the CP437 é. A character
// the code page lacks and a byte that is no UTF-8 become "?", which no door id may
// hold: such an id gives 64 ("BAD! Filename") like any other bad id.
std::string command_line_text(std::string_view arguments);

}  // namespace tl
