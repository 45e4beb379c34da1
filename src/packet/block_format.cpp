/*
 * Splits a message's header block into text fields and builds the header block of a reply. Both
 * directions use the same offset and width pairs, so changing a pair moves the field for reading
 * and writing alike. The conference stands apart from these pairs as two raw bytes, low byte
 * first, and a reply also carries it as text in its number field.
 */
#include "packet/block_format.h"

#include <algorithm>
#include <string_view>

#include "packet/headers_dat.h"
#include "text/numbers.h"

namespace tl {
namespace {

// Offsets and widths of the header fields.
struct Field {
  size_t offset;
  size_t width;
};
constexpr Field kStatus{0, kStatusWidth};
constexpr Field kNumber{1, kMessageNumberWidth};
constexpr Field kDate{8, kDateWidth};
constexpr Field kTime{16, kTimeWidth};
constexpr Field kTo{21, kNameWidth};
constexpr Field kFrom{46, kNameWidth};
constexpr Field kSubject{71, kNameWidth};
constexpr Field kPassword{96, kPasswordWidth};
constexpr Field kReference{108, kReferenceWidth};
constexpr Field kCount{116, kBlockCountWidth};
constexpr Field kActive{122, kActiveWidth};
constexpr size_t kConferenceLow = 123;
constexpr size_t kConferenceHigh = 124;
constexpr Field kTail{125, kTailWidth};

std::string_view view(const Block& block, Field f) {
  return {block.data() + f.offset, f.width};
}

void take(const Block& block, Field f, std::string& out) {
  // Copies the bytes, so the header's fields stay valid when the block is used again, unlike the
  // views of raw_header_names.
  out.assign(view(block, f));
}

// Puts text into the field, filled with blanks and cut to its width.
void put(Block& block, Field f, std::string_view text) {
  // Longer text loses its end and can not run into the next field. Empty text makes n 0, so the
  // whole field becomes blanks.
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

RawHeaderNames raw_header_names(const Block& block) {
  return {.to_name = view(block, kTo),
          .from_name = view(block, kFrom),
          .subject = view(block, kSubject)};
}

int64_t conference_from_bytes(unsigned char low, unsigned char high) {
  // Low 5 with a blank as the high byte gives conference 5, not 32 * 256 + 5 = 8197.
  const int64_t h = high == 0x20 ? 0 : high;
  return h * 256 + low;
}

void build_reply_header(const ReplyHeader& reply, Block& out) {
  const MessageHeader& h = reply.header;
  put(out, kStatus, h.status_flag);
  // The number field takes the conference of the reply; the message_number in the header is not
  // used.
  put(out, kNumber, number_text_form(reply.conference));
  put(out, kDate, h.msg_date);
  put(out, kTime, h.msg_time);
  put(out, kTo, h.to_name);
  put(out, kFrom, h.from_name);
  put(out, kSubject, h.subject);
  // Password and reference are blanked, whatever the header passed in holds.
  put(out, kPassword, "");
  put(out, kReference, "");
  put(out, kCount, number_text_form(reply.block_count));
  out[kActive.offset] = kActiveFlag;
  // Callers keep the conference within 0..65535 (conference_fits).
  const int64_t high = reply.conference / 256;
  // Conference 300 gives high 1 and low 300 - 256 = 44. Each must fit one byte, or the casts below
  // would cut it and name another conference.
  const int64_t low = reply.conference - high * 256;
  out[kConferenceLow] = static_cast<char>(low);
  out[kConferenceHigh] = static_cast<char>(high);
  put(out, kTail, "  *");
}

bool conference_fits(int64_t conference) {
  // The limit is what two bytes can hold: 255 * 256 + 255 = 65535. A negative conference is
  // refused as well.
  return conference >= 0 && conference <= kLargestConference;
}

}  // namespace tl
