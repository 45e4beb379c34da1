/*
 * Condenses a message into a short key and decides, from the keys and message IDs of earlier
 * messages, whether it was seen before. dupe_key() makes the key, the two forms of dupe_verdict()
 * test and record it, and the dupe_checking option chooses what happens to a repeat.
 */
#include "dupes/dupe_check.h"

#include <string_view>

#include "core/conversion_setup.h"
#include "dupes/key_table.h"
#include "text/numbers.h"

namespace tl {

namespace {

int64_t byte_sum(std::string_view bytes) {
  int64_t sum = 0;
  // Without the cast, a signed char would count 0xE3 as -29 instead of 227, and keys would differ
  // between platforms.
  for (char c : bytes) sum += static_cast<unsigned char>(c);
  return sum;
}

MessageDisposition seen_disposition(int64_t dupe_checking) {
  if (dupe_checking == kDupesKillAll) return MessageDisposition::duplicate_killed;
  if (dupe_checking == kDupesSaveInbound || dupe_checking == kDupesSaveInboundOnly) {
    return MessageDisposition::duplicate_saved;
  }
  // With checking off, a repeat still counts as seen but is treated as normal.
  return MessageDisposition::normal;
}

}  // namespace

std::string dupe_key(const MessageState& m, const Block& first_body) {
  const MessageHeader& h = m.header;
  const int64_t s = byte_sum(h.status_flag) + byte_sum(h.reference_number) + byte_sum(h.to_name) +
                    byte_sum(h.subject) + m.block_count + m.conference_number;
  const int64_t s2 = byte_sum(std::string_view(first_body.data(), kBlockSize));
  // The duplicate file ends its lines at CR LF, so no key may hold one: a From that
  // does would split its key over two lines and shift every key after it.
  std::string name = h.from_name.substr(0, 8);
  // Only the LF turns into a blank, so the name keeps its length: "AB", CR, LF, "CD" becomes "AB",
  // CR, blank, "CD".
  for (size_t at = name.find("\r\n"); at != std::string::npos; at = name.find("\r\n", at))
    name[at + 1] = ' ';
  return name + number_text_form(s) + number_text_form(m.block_count) + number_text_form(s2);
}

DupeVerdict dupe_verdict(DupeTable& table, const std::string& key, int64_t dupe_checking) {
  if (add_key(table, key)) return {};
  return {.seen = true, .disposition = seen_disposition(dupe_checking)};
}

DupeVerdict dupe_verdict(DupeTable& table, MessageIdTable& ids, const MessageFacts& facts,
                         int64_t dupe_checking) {
  // Judged before the ID and the key are recorded, so that the message is compared with earlier
  // ones and not with itself.
  const IdVerdict judged = judge_duplicate(facts, ids, table);
  record_message_id(facts, judged, ids);
  if (stores_key(judged)) add_key(table, facts.key);
  if (judged == IdVerdict::fresh || judged == IdVerdict::fresh_lookalike) return {};
  return {.seen = true,
          .disposition = seen_disposition(dupe_checking),
          .by_id = judged == IdVerdict::duplicate_by_id};
}

}  // namespace tl
