#pragma once

#include "core/context.h"

namespace tl {

// Turns the incoming packet into the reply packet; ends the program.
//
// The life of one message, through the files it passes:
//  1. message_file.cpp  read_message_block takes the next 128 bytes of
//     MESSAGES.DAT into ctx.message.block_buffer.
//  2. header_rules.cpp  read_message_header splits that block into the header's
//     fields (block_format.cpp), applies the private, "RE: " and "SYSOP" rules and
//     maps the conference; a message outside the map is read past, unwritten.
//  3. dupes/dupe_check.cpp  with the first body block read, check_duplicate keys
//     the message; one seen before is dropped, or kept to be saved apart.
//  4. body.cpp  start_work_file begins the message in the work file
//     (work_file.cpp): NOECHO and "TO:" are noted, a hostile door gets the forward
//     lines; conversion.cpp's copy_body adds each later block.
//  5. body.cpp  finish_message adds the last block, the tear and origin lines
//     (trailer.cpp) and the NUL fill, and settles the written block count.
//  6. header_rules.cpp  write_reply_header shows the message (core/viewer.cpp)
//     and writes its reply header (block_format.cpp) to <target>.MSG; copy_block
//     writes the blocks read back from the work file after it, or
//     split_message.cpp writes a long message as parts.
//  7. conversion.cpp  at the end of the packet the status message
//     (status_message.cpp) may follow; <target>.MSG is packed into the REP packet
//     and the duplicate table saved (dupes/dupe_file.cpp).
[[noreturn]] void run_conversion(Context& ctx);

}  // namespace tl
