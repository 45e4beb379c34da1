#include "packet/body.h"
#include "screen/formatters.h"

namespace tl {

namespace {

// Fidonet receivers get "-!- " in place of "--- ".
bool fidonet_receiver(const Context& ctx) {
  const int64_t fido = ctx.setup.fido_setup;
  const bool input = ctx.run.direction == "I";
  return fido == 3 || (input && fido == 1) || (!input && fido == 2);
}

}  // namespace

std::string build_trailer(Context& ctx) {
  std::string tear;
  make_tear_line(tear);
  if (fidonet_receiver(ctx) && tear.size() >= 2) tear[1] = '!';
  std::string trailer(1, kLineEnd);
  if (!ctx.message.origin_present) {
    trailer += tear + " * Origin: " + ctx.run.origin_tag + kLineEnd;
  } else if (ctx.run.effective_door_type >= 2) {
    trailer += " # Origin: " + ctx.run.origin_tag + kLineEnd;
  }
  return trailer;
}

}  // namespace tl
