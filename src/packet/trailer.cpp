#include "packet/trailer.h"

#include "core/formatters.h"

namespace tl {

namespace {

// Fidonet receivers get "-!- " in place of "--- ".
bool fidonet_receiver(const Context& ctx) {
  const int64_t fido = ctx.setup.fido_setup;
  const bool input = ctx.run.direction == Direction::input;
  return fido == kFidoBoth || (input && fido == kFidoNode) || (!input && fido == kFidoHost);
}

}  // namespace

std::string build_trailer(Context& ctx) {
  std::string trailer;
  append_trailer(ctx, trailer);
  return trailer;
}

void append_trailer(Context& ctx, std::string& out) {
  out += kLineEnd;
  if (!ctx.message.origin_present) {
    // The same for every message of the run, so it is made once.
    std::string& tear = ctx.run.tear_line;
    if (tear.empty()) {
      make_tear_line(tear);
      if (fidonet_receiver(ctx) && tear.size() >= 2) tear[1] = '!';
    }
    out += tear;
    out += " * Origin: ";
    out += ctx.run.origin_tag;
    out += kLineEnd;
  } else if (ctx.run.effective_door_type >= kDoorFriendlyNetwork) {
    out += " # Origin: ";
    out += ctx.run.origin_tag;
    out += kLineEnd;
  }
}

}  // namespace tl
