/*
 * Turns the joined arguments into code page 437, with "?" passed as the substitute character.
 */
#include "run/command_line_text.h"

#include "platform/cp437.h"

namespace tl {

std::string command_line_text(std::string_view arguments) {
  return cp437_of_utf8(arguments, '?');
}

}  // namespace tl
