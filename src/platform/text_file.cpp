#include "platform/text_file.h"

#include <algorithm>

namespace tl {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

bool TextReader::fill() {
  if (ended_) return false;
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
  // Set once the line is longer than kMaxLineBytes: line then holds its start and the
  // rest is read past, so one endless line cannot take all memory.
  bool cut = false;
  size_t search_from = pos_;
  for (;;) {
    const size_t lf = buffer_.find('\n', search_from);
    if (lf != std::string::npos) {
      const bool has_cr = lf > pos_ && buffer_[lf - 1] == '\r';
      if (crlf_only_ && !has_cr) {
        search_from = lf + 1;
        continue;
      }
      if (!cut) line.assign(buffer_, pos_, std::min(lf - pos_ - (has_cr ? 1 : 0), kMaxLineBytes));
      pos_ = lf + 1;
      return kNoError;
    }
    if (!cut && buffer_.size() - pos_ > kMaxLineBytes + 1) {
      line.assign(buffer_, pos_, kMaxLineBytes);
      cut = true;
    }
    // The last byte is kept: it may be the CR of a CR LF.
    if (cut) pos_ = buffer_.size() - 1;
    search_from = buffer_.size();
    const size_t offset = search_from - pos_;
    if (!fill()) break;
    search_from = pos_ + offset;
  }
  if (error_ != kNoError) return error_;
  if (cut || pos_ < buffer_.size()) {  // a last line without its line end
    if (!cut) line.assign(buffer_, pos_, std::min(buffer_.size() - pos_, kMaxLineBytes));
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
