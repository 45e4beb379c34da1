#pragma once

#include <cstdint>

#include "core/message.h"

namespace tl {

inline constexpr char kActiveFlag = static_cast<char>(0xE1);
inline constexpr int64_t kLargestConference = 65535;

struct RawHeaderNames;

// Splits a 128-byte header block into its fields, each at its full width.
void split_header_block(const Block& block, MessageHeader& header);
// The To, From and Subject as they stand in the block, before any rule: views
// into it, each at its full width.
RawHeaderNames raw_header_names(const Block& block);
// The conference of the two bytes at offset 123, low byte first; a high byte of
// 0x20 (a blank) counts as 0.
int64_t conference_from_bytes(unsigned char low, unsigned char high);
// The header one message, or one part of it, goes out with.
struct ReplyHeader {
  MessageHeader header;
  int64_t conference = 0;
  int64_t block_count = 0;
};

// The reply header's block: always exactly 128 bytes, whatever widths the fields
// have.
void build_reply_header(const ReplyHeader& reply, Block& out);

// Only a setup can name a conference beyond the two header bytes; such a message
// is not written.
bool conference_fits(int64_t conference);

}  // namespace tl
