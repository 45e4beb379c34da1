#include "packet/block_format.h"

#include <algorithm>
#include <string_view>

#include "text/numbers.h"

namespace tl {
namespace {

// Offsets and widths of the header fields.
struct Field {
  size_t offset;
  size_t width;
};
constexpr Field kStatus{0, 1};
constexpr Field kNumber{1, 7};
constexpr Field kDate{8, 8};
constexpr Field kTime{16, 5};
constexpr Field kTo{21, 25};
constexpr Field kFrom{46, 25};
constexpr Field kSubject{71, 25};
constexpr Field kPassword{96, 12};
constexpr Field kReference{108, 8};
constexpr Field kCount{116, 6};
constexpr Field kActive{122, 1};
constexpr size_t kConferenceLow = 123;
constexpr size_t kConferenceHigh = 124;
constexpr Field kTail{125, 3};

void take(const Block& block, Field f, std::string& out) {
  out.assign(block.data() + f.offset, f.width);
}

// Puts text into the field, filled with blanks and cut to its width.
void put(Block& block, Field f, std::string_view text) {
  const size_t n = std::min(text.size(), f.width);
  std::copy_n(text.data(), n, block.data() + f.offset);
  std::fill_n(block.data() + f.offset + n, f.width - n, ' ');
}

}  // namespace

void split_header_block(const Block& block, MessageHeader& header) {
  take(block, kStatus, header.status_flag);
  take(block, kNumber, header.message_number);
  take(block, kDate, header.msg_date);
  take(block, kTime, header.msg_time);
  take(block, kTo, header.to_name);
  take(block, kFrom, header.from_name);
  take(block, kSubject, header.subject);
  take(block, kPassword, header.password);
  take(block, kReference, header.reference_number);
  take(block, kCount, header.block_count_text);
  take(block, kActive, header.active_flag);
  take(block, kTail, header.tail);
}

int64_t conference_from_bytes(unsigned char low, unsigned char high) {
  const int64_t h = high == 0x20 ? 0 : high;
  return h * 256 + low;
}

void build_reply_header(const MessageState& message, Block& out) {
  const MessageHeader& h = message.header;
  put(out, kStatus, h.status_flag);
  put(out, kNumber, number_text_form(message.conference_number));
  put(out, kDate, h.msg_date);
  put(out, kTime, h.msg_time);
  put(out, kTo, h.to_name);
  put(out, kFrom, h.from_name);
  put(out, kSubject, h.subject);
  put(out, kPassword, "");
  put(out, kReference, "");
  put(out, kCount, number_text_form(message.block_count));
  out[kActive.offset] = kActiveFlag;
  // Callers keep the conference within 0..65535 (conference_fits).
  const int64_t high = message.conference_number / 256;
  const int64_t low = message.conference_number - high * 256;
  out[kConferenceLow] = static_cast<char>(low);
  out[kConferenceHigh] = static_cast<char>(high);
  put(out, kTail, "  *");
}

bool conference_fits(int64_t conference) {
  return conference >= 0 && conference <= kLargestConference;
}

}  // namespace tl
