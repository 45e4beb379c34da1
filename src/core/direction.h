#pragma once

#include <string_view>

namespace tl {

// Which way a conversion run carries mail: input runs make the node's REP packet
// from the host's, output runs the host's from the node's. Settled once, with the
// roles; unsettled before that.
enum class Direction { unsettled, input, output };

// The letter the command line names the direction by ("I", "O"); empty while
// unsettled.
constexpr std::string_view direction_letter(Direction d) {
  switch (d) {
    case Direction::input:
      return "I";
    case Direction::output:
      return "O";
    default:
      return "";
  }
}

}  // namespace tl
