#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/message.h"
#include "dupes/message_ids.h"
#include "packet/header_rules.h"
#include "packet/headers_dat.h"
#include "platform/files.h"

namespace tl {

// The files a conversion run holds open and the blocks it reads into. The run owns
// them from its packet test on; they close as it ends, whichever way it ends.
struct RunFiles {
  std::unique_ptr<InputFile> message_file;
  int64_t message_size = -1;  // bytes of the message file, -1 when not known
  int64_t message_read = 0;   // byte offset of the next block read
  int64_t header_offset = 0;  // byte offset of the current message's header
  // The reply message file is written under a temporary name and takes its own at
  // close(), once whole: a <target>.MSG found later is never a killed run's part.
  Placement reply_placement;
  std::unique_ptr<OutputFile> reply_file;
  // Open and locked from the packet test to the end of the run; each converted
  // message restarts its content.
  std::unique_ptr<WorkFile> work_file;
  int64_t work_read = 0;  // content offset of the next block read back
  // A message's last text and trailer, kept from message to message for its room.
  std::string work_tail;
  ReplyHeader reply_header;  // the last header written, kept for its room
  Block message_block{};     // the last block read from the message file
  Block work_block{};        // the last block read back from the work file
  int64_t reply_blocks = 1;  // blocks of the reply message file, its first one included

  // HEADERS.DAT, read in step with the message file when the packet holds one, and
  // the section of the held message with the names its rules replaced.
  std::unique_ptr<InputFile> headers_file;
  std::unique_ptr<HeadersDatReader> headers_reader;
  std::optional<HeaderSection> section;
  RenamedNames renamed;
  // <target>.HDR, the reply packet's HEADERS.DAT, from its first section on; like
  // the reply message file under a temporary name until it is whole.
  Placement reply_headers_placement;
  std::unique_ptr<OutputFile> reply_headers_file;

  // The ids of the messages the sending system sent, while duplicates are checked;
  // then their new file, written before packing and put in place after the
  // duplicate file.
  std::unique_ptr<MessageIdTable> message_ids;
  std::unique_ptr<OutputFile> message_id_file;
};

}  // namespace tl
