#include "packet/message_file.h"

#include <algorithm>
#include <vector>

#include "core/error_trap.h"

namespace tl {
namespace {

// A fixed read-ahead buffer over the platform file. Its size does not depend on
// the packet, so memory stays flat however large the message file is.
class ReadAheadFile : public InputFile {
 public:
  explicit ReadAheadFile(std::unique_ptr<InputFile> file)
      : file_(std::move(file)), buffer_(kBufferSize) {}

  FileError read(char* out, size_t size, size_t& got) override {
    got = 0;
    while (got < size) {
      if (pos_ == len_ && !fill()) break;
      const size_t n = std::min(size - got, len_ - pos_);
      std::copy_n(buffer_.data() + pos_, n, out + got);
      pos_ += n;
      got += n;
    }
    const FileError e = error_;
    error_ = kNoError;
    return e;
  }

  bool at_end() override { return pos_ == len_ && !fill(); }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  bool fill() {
    if (ended_) return false;
    pos_ = 0;
    len_ = 0;
    size_t got = 0;
    const FileError e = file_->read(buffer_.data(), buffer_.size(), got);
    len_ = got;
    if (e != kNoError) {
      // A failed read ends the file here; the failure reaches the next read.
      error_ = e;
      ended_ = true;
    } else if (got == 0) {
      ended_ = true;
    }
    return len_ > 0;
  }

  std::unique_ptr<InputFile> file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
  FileError error_ = kNoError;
};

}  // namespace

FileError open_message_file(Context& ctx, RunFiles& files, const std::string& path) {
  std::unique_ptr<InputFile> file;
  const FileError e = check(ctx, ctx.platform.files.open_input(path, file), path);
  if (e != kNoError) return e;
  files.message_file = std::make_unique<ReadAheadFile>(std::move(file));
  return kNoError;
}

size_t read_message_block(Context& ctx, RunFiles& files) {
  Block& block = files.message_block;
  size_t got = 0;
  if (files.message_file) check(ctx, files.message_file->read(block.data(), kBlockSize, got));
  if (got > 0) ++files.message_blocks_read;
  std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), ' ');
  return got;
}

bool message_file_ended(const RunFiles& files) {
  return !files.message_file || files.message_file->at_end();
}

}  // namespace tl
