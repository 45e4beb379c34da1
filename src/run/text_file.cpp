/*
 * Reads a file line by line through a buffer refilled in 64 KiB chunks, and writes lines ending in
 * CR LF. read_line hands out text from pos_ on and calls fill() only when no usable line end is
 * buffered.
 */
#include "run/text_file.h"

namespace tl {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

bool TextReader::fill() {
  if (ended_) return false;
  // Dropping the consumed bytes moves the rest to the front, so every index held by the caller
  // becomes stale.
  buffer_.erase(0, pos_);
  pos_ = 0;
  const size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  size_t got = 0;
  error_ = file_.read(buffer_.data() + old, kChunk, got);
  buffer_.resize(old + got);
  if (error_ != kNoError || got == 0) ended_ = true;
  return got > 0;
}

FileError TextReader::read_line(std::string& line) {
  size_t search_from = pos_;
  for (;;) {
    const size_t lf = buffer_.find('\n', search_from);
    if (lf != std::string::npos) {
      const bool has_cr = lf > pos_ && buffer_[lf - 1] == '\r';
      // A bare LF stays inside the line in this mode.
      if (crlf_only_ && !has_cr) {
        search_from = lf + 1;
        continue;
      }
      line.assign(buffer_, pos_, lf - pos_ - (has_cr ? 1 : 0));
      pos_ = lf + 1;
      return kNoError;
    }
    search_from = buffer_.size();
    // Kept relative to pos_ to survive fill(): with pos_ 10 and 50 bytes buffered it is 40, and
    // the search resumes at 40.
    const size_t offset = search_from - pos_;
    if (!fill()) break;
    search_from = pos_ + offset;
  }
  // A read error outranks an unfinished last line, which is not returned.
  if (error_ != kNoError) return error_;
  if (pos_ < buffer_.size()) {  // a last line without its line end
    line.assign(buffer_, pos_, std::string::npos);
    pos_ = buffer_.size();
    return kNoError;
  }
  return kErrReadPastEnd;
}

FileError write_text_line(OutputFile& file, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.append(text);
  out.append("\r\n");
  return file.write(out);
}

}  // namespace tl
