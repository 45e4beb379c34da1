#pragma once

#include <string>

#include "core/message.h"
#include "packet/qwk_blocks.h"

namespace tl::test {

// A message as the run holds it when its header goes out: conference 261, three
// blocks, a subject longer than a part's mark leaves room for.
inline MessageState held_message() {
  MessageState m;
  m.header.status_flag = " ";
  m.header.message_number = "1      ";
  m.header.msg_date = "12-01-26";
  m.header.msg_time = "09:30";
  m.header.to_name = fixed("ALL", kNameWidth);
  m.header.from_name = fixed("JOHN DOE", kNameWidth);
  m.header.subject = fixed("A RATHER LONG SUBJECT TEXT", kNameWidth);
  m.header.password = std::string(kPasswordWidth, ' ');
  m.header.reference_number = std::string(kReferenceWidth, ' ');
  m.conference_number = 261;
  m.block_count = 3;
  return m;
}

}  // namespace tl::test
