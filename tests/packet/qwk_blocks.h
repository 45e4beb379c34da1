#pragma once

#include <cstdint>
#include <string>

#include "core/message.h"

namespace tl::test {

// The fields of a message header as a test writes them into a message file.
struct HeaderFields {
  char status = ' ';
  std::string number = "1";
  std::string date = "12-01-26";
  std::string time = "09:30";
  std::string to = "ALL";
  std::string from = "JOHN DOE";
  std::string subject = "HELLO";
  std::string password;
  std::string reference;
  std::string count = " 2";  // the block count text as stored
  unsigned char conf_low = 1;
  unsigned char conf_high = 0;
  char net_tag = ' ';
};

inline std::string padded(std::string text, size_t width, char fill = ' ') {
  text.resize(width, fill);
  return text;
}

// A 128-byte header block laid out as message files hold it.
inline std::string header_block(const HeaderFields& h) {
  std::string b;
  b += h.status;
  b += padded(h.number, 7);
  b += padded(h.date, 8);
  b += padded(h.time, 5);
  b += padded(h.to, 25);
  b += padded(h.from, 25);
  b += padded(h.subject, 25);
  b += padded(h.password, 12);
  b += padded(h.reference, 8);
  b += padded(h.count, 6);
  b += static_cast<char>(0xE1);
  b += static_cast<char>(h.conf_low);
  b += static_cast<char>(h.conf_high);
  b += "  ";
  b += h.net_tag;
  return b;
}

// Text cut into whole blocks, the last one filled with fill.
inline std::string body_blocks(const std::string& text, char fill = ' ') {
  const size_t blocks = text.empty() ? 1 : (text.size() + kBlockSize - 1) / kBlockSize;
  return padded(text, blocks * kBlockSize, fill);
}

// The packet producer's own first block.
inline std::string packet_header() {
  return padded("Produced by a test", kBlockSize);
}

}  // namespace tl::test
