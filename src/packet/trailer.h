#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/direction.h"

namespace tl {

// What the trailer needs of the run; the texts are the run's own, viewed.
struct TrailerRules {
  std::string_view tear_line;  // run_tear_line's
  std::string_view origin_tag;
  int64_t effective_door_type = 0;
};

// The run's tear line: "-!- " in place of "--- " when the receiving side reads
// Fidonet tear lines.
std::string run_tear_line(Direction direction, int64_t fido_setup);
// The lines that end every written message: a line end, then the tear and origin
// lines when the message has no origin of its own, or a "# Origin" line on a
// network door type; empty beyond the line end otherwise.
std::string build_trailer(const TrailerRules& rules, bool origin_present);
// build_trailer's text appended to out, which keeps its room from message to message.
void append_trailer(const TrailerRules& rules, bool origin_present, std::string& out);

}  // namespace tl
