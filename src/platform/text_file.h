#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace tl {

// The longest line read from a text file; what a line holds beyond it is skipped.
inline constexpr size_t kMaxLineBytes = 64 * 1024;

// Reads a text file line by line. Lines end with LF or CR LF (CR LF only when
// crlf_only, as the duplicate file needs: its keys may hold any other byte).
class TextReader {
 public:
  explicit TextReader(InputFile& file, bool crlf_only = false)
      : file_(file), crlf_only_(crlf_only) {}
  // The next line without its line end, at most kMaxLineBytes of it; kErrReadPastEnd once the file
  // has ended (line is then left unchanged), or the read's own error.
  FileError read_line(std::string& line);

 private:
  bool fill();
  InputFile& file_;
  bool crlf_only_;
  std::string buffer_;
  size_t pos_ = 0;
  FileError error_ = kNoError;
  bool ended_ = false;
};

// Writes text followed by CR LF.
FileError write_text_line(OutputFile& file, std::string_view text);

}  // namespace tl
