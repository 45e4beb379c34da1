#include "packet/message_file.h"

#include <algorithm>

#include "core/error_trap.h"

namespace tl {

FileError open_message_file(Context& ctx, RunFiles& files, const std::string& path) {
  std::unique_ptr<InputFile> file;
  const FileError e = check(ctx, ctx.platform.files.open_input(path, file), path);
  if (e != kNoError) return e;
  // The file layer reads ahead in a fixed buffer of its own, so memory stays flat
  // however large the message file is.
  take_message_file(files, std::move(file));
  return kNoError;
}

void take_message_file(RunFiles& files, std::unique_ptr<InputFile> file) {
  files.message_size = file->size();
  files.message_file = std::move(file);
}

size_t read_message_block(Context& ctx, RunFiles& files) {
  Block& block = files.message_block;
  size_t got = 0;
  if (files.message_file) check(ctx, files.message_file->read(block.data(), kBlockSize, got));
  std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), ' ');
  files.message_read += static_cast<int64_t>(got);
  return got;
}

bool message_file_ended(const RunFiles& files) {
  return !files.message_file || files.message_file->at_end();
}

}  // namespace tl
