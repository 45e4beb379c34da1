#include "dupes/dupe_check.h"

#include <algorithm>

#include "core/viewer.h"
#include "text/numbers.h"

namespace tl {

namespace {

int64_t byte_sum(std::string_view bytes) {
  int64_t sum = 0;
  for (char c : bytes) sum += static_cast<unsigned char>(c);
  return sum;
}

}  // namespace

std::string dupe_key(Context& ctx) {
  const MessageState& m = ctx.message;
  const MessageHeader& h = m.header;
  const int64_t s = byte_sum(h.status_flag) + byte_sum(h.reference_number) + byte_sum(h.to_name) +
                    byte_sum(h.subject) + m.block_count + m.conference_number;
  const int64_t s2 = byte_sum(std::string_view(m.current_block.data(), kBlockSize));
  // The duplicate file ends its lines at CR LF, so no key may hold one: a From that
  // does would split its key over two lines and shift every key after it.
  std::string name = h.from_name.substr(0, 8);
  for (size_t at = name.find("\r\n"); at != std::string::npos; at = name.find("\r\n", at))
    name[at + 1] = ' ';
  return name + number_text_form(s) + number_text_form(m.block_count) + number_text_form(s2);
}

void check_duplicate(Context& ctx) {
  const std::string key = dupe_key(ctx);
  auto& slots = ctx.dupes.slots;
  bool duplicate = false;
  bool stored = false;
  for (std::string& slot : slots) {
    if (slot == key) {
      duplicate = true;
      break;
    }
    if (slot.empty()) {
      slot = key;
      stored = true;
      break;
    }
  }
  if (!duplicate) {
    if (!stored) {
      // Full: the oldest key gives way.
      std::move(slots.begin() + 1, slots.end(), slots.begin());
      slots.back() = key;
    }
    return;
  }
  ++ctx.run.duplicates_found;
  if (ctx.run.dupe_checking == kDupesKillAll) {
    ctx.message.disposition = MessageDisposition::duplicate_killed;
    show_message(ctx, ctx.message);
  } else if (ctx.run.dupe_checking == kDupesSaveInbound ||
             ctx.run.dupe_checking == kDupesSaveInboundOnly) {
    ctx.message.disposition = MessageDisposition::duplicate_saved;
  }
}

}  // namespace tl
