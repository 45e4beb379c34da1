/*
 * Makes the lines that close an outgoing message. The tear line depends on the direction and the
 * Fidonet setup; the trailer joins it to the origin tag, depending on whether the message already
 * has an origin and on the door type.
 */
#include "packet/trailer.h"

#include "core/conversion_setup.h"
#include "core/formatters.h"
#include "core/message.h"

namespace tl {

namespace {

// kFidoNode counts on input and kFidoHost otherwise; kFidoBoth counts either way.
bool fidonet_receiver(Direction direction, int64_t fido) {
  const bool input = direction == Direction::input;
  return fido == kFidoBoth || (input && fido == kFidoNode) || (!input && fido == kFidoHost);
}

}  // namespace

std::string run_tear_line(Direction direction, int64_t fido_setup) {
  std::string tear;
  make_tear_line(tear);
  if (fidonet_receiver(direction, fido_setup) && tear.size() >= 2) tear[1] = '!';
  return tear;
}

std::string build_trailer(const TrailerRules& rules, bool origin_present) {
  std::string trailer;
  append_trailer(rules, origin_present, trailer);
  return trailer;
}

void append_trailer(const TrailerRules& rules, bool origin_present, std::string& out) {
  out += kLineEnd;
  if (!origin_present) {
    out += rules.tear_line;
    out += " * Origin: ";
    out += rules.origin_tag;
    out += kLineEnd;
  } else if (rules.effective_door_type >= kDoorFriendlyNetwork) {
    out += " # Origin: ";
    out += rules.origin_tag;
    out += kLineEnd;
  }
}

}  // namespace tl
