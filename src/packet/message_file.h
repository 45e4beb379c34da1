#pragma once

#include <cstddef>
#include <string>

#include "core/context.h"
#include "packet/run_files.h"

namespace tl {

// Opens the message file for reading block by block into files.message_file.
// The file is read ahead, so the end is known before the next read: the loop can
// tell that a block is the last one the file holds.
FileError open_message_file(Context& ctx, RunFiles& files, const std::string& path);
// Takes file as the message file: one still being unpacked, read as it grows.
void take_message_file(RunFiles& files, std::unique_ptr<InputFile> file);
// Reads the next 128 bytes into files.message_block and returns how many the file
// still had; the rest of a short block is blanks. A read failure is trapped.
size_t read_message_block(Context& ctx, RunFiles& files);
// True when the message file has no byte left (or is not open).
bool message_file_ended(const RunFiles& files);

}  // namespace tl
