#pragma once

#include "core/context.h"

namespace tl {

// Turns the incoming packet into the reply packet; ends the program.
//
// The run holds its files and block buffers (RunFiles); the rules below it take
// values and return what they decide, and the run shows and writes. The life of
// one message, through the files it passes:
//  1. message_file.cpp  read_message_block takes the next 128 bytes of
//     MESSAGES.DAT into the run's message block.
//  2. header_rules.cpp  convert_header splits the block (block_format.cpp) and
//     applies the private, "RE: " and "SYSOP" rules and the conference map;
//     message_loop.cpp starts the message from it, and reads past one outside
//     the map, unwritten.
//  3. message_loop.cpp  with the first body block read, check_duplicate keys the
//     message and asks the table for its verdict (dupes/dupe_check.cpp); one seen
//     before is shown and dropped, or kept to be saved apart.
//  4. body.cpp  start_work_file begins the message in the work file
//     (work_file.cpp): NOECHO and "TO:" are noted, a hostile door gets the forward
//     lines; message_loop.cpp's copy_body adds each later block.
//  5. body.cpp  finish_message adds the last block, the trailer (trailer.cpp), a
//     saved duplicate's note and the NUL fill, and settles the written block count
//     (message_sizes.cpp).
//  6. reply_writer.cpp  write_reply_header takes the outgoing header from
//     header_rules.cpp's reply_header (status, conference, part mark, From: made
//     there alone), shows it (core/viewer.cpp) and writes it to <target>.MSG;
//     copy_block writes the blocks read back from the work file after it, or
//     split_message.cpp writes a long message as parts (message_sizes.cpp).
//  7. conversion.cpp  at the end of the packet the status message
//     (status_message.cpp) may follow; <target>.MSG is packed into the REP packet
//     and the duplicate table saved (dupes/dupe_file.cpp).
[[noreturn]] void run_conversion(Context& ctx);

}  // namespace tl
