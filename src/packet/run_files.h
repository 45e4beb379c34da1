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
