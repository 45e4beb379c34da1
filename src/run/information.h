#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tl {

// The text that "--help" or "--version" prints, when the program's arguments are
// exactly one of them (in any case); nothing for every other command line, which
// goes to start-up as usual. A door id never begins with "-", so neither can be a
// setup mode's door id.
std::optional<std::string> information_text(const std::vector<std::string>& args);

// "tarnlink 0.1.0": the build's version, not the "v3.4" of the screens.
std::string version_line();
std::string usage_text();

}  // namespace tl
