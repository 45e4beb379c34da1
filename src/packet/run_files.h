#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/message.h"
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
  Block message_block{};  // the last block read from the message file
  Block work_block{};     // the last block read back from the work file
};

}  // namespace tl
