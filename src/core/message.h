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

// The widths of the header's text fields.
inline constexpr size_t kStatusWidth = 1;
inline constexpr size_t kMessageNumberWidth = 7;
inline constexpr size_t kDateWidth = 8;
inline constexpr size_t kTimeWidth = 5;
inline constexpr size_t kNameWidth = 25;  // To, From and Subject
inline constexpr size_t kPasswordWidth = 12;
inline constexpr size_t kReferenceWidth = 8;
inline constexpr size_t kBlockCountWidth = 6;
inline constexpr size_t kActiveWidth = 1;
inline constexpr size_t kTailWidth = 3;  // logical number (2) and net tag flag (1)
// A part's subject keeps this much before its mark ("[n]" written, "-n-" shown).
inline constexpr size_t kSubjectMarkAt = 22;

// The text fields of a message header, each held at its full width.
struct MessageHeader {
  std::string status_flag;
  std::string message_number;
  std::string msg_date;
  std::string msg_time;
  std::string to_name;
  std::string from_name;
  std::string subject;
  std::string password;
  std::string reference_number;
  std::string block_count_text;
  std::string active_flag;
  std::string tail;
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
};

}  // namespace tl
