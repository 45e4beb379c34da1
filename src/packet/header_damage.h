#pragma once

#include <cstdint>
#include <string>

#include "core/message.h"

// Where the messages of a message file end, as values: a whole header block is the
// next message, filler that ends the messages, or damage that ends them too and
// must be said.
namespace tl {

enum class HeaderBlockKind { message, filler, damaged };

struct HeaderBlockCheck {
  HeaderBlockKind kind = HeaderBlockKind::message;
  std::string damage;  // what is wrong with a damaged header, in a few words
};

// Judges the header block at byte offset of a file of file_size bytes (-1 when the
// size is not known, so only the block itself is judged). Filler is a block of
// blanks, NULs and 0x1A bytes only; damage is a block count that is not a whole
// number of 1 or more with only blanks around it, or one that runs past the end of
// the file.
HeaderBlockCheck check_header_block(const Block& block, int64_t offset, int64_t file_size);

}  // namespace tl
