#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace tl::test {

// Everything the program wrote on the screen, in order, each line end a "\n", so
// a line that scrolled away or that a later screen cleared can still be found.
// Set it as the console's display: console.set_display(&transcript).
class Transcript : public Display {
 public:
  void text_written(int, int, std::string_view bytes) override { text.append(bytes); }
  void line_ended() override { text += '\n'; }
  bool shows(const std::string& words) const { return text.find(words) != std::string::npos; }
  std::string text;
};

}  // namespace tl::test
