#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tl {

inline constexpr size_t kBlockSize = 128;
inline constexpr char kLineEnd = static_cast<char>(0xE3);

// One 128-byte block of a message file.
using Block = std::array<char, kBlockSize>;

// What happens to the current message. The order matches the viewer's 0..4.
enum class MessageDisposition { normal, unmapped, noecho, duplicate_killed, duplicate_saved };

// The text fields of a message header, each held at its full width.
struct MessageHeader {
  std::string status_flag;       // 1
  std::string message_number;    // 7
  std::string msg_date;          // 8
  std::string msg_time;          // 5
  std::string to_name;           // 25
  std::string from_name;         // 25
  std::string subject;           // 25
  std::string password;          // 12
  std::string reference_number;  // 8
  std::string block_count_text;  // 6
  std::string active_flag;       // 1
  std::string tail;              // 3: logical number (2) and net tag flag (1)
};

// The state of the message being converted; it lives from one header to the next.
struct MessageState {
  MessageHeader header;
  int64_t block_count = 0;        // blocks of the message, header included
  int64_t conference_number = 0;  // after mapping
  MessageDisposition disposition = MessageDisposition::normal;
  bool origin_present = false;
  std::string author_name;
  bool to_line_present = false;
  std::string to_line;
  int64_t part_number = 0;
  int64_t block_index = 0;
  Block block_buffer{};
  Block current_block{};
};

}  // namespace tl
