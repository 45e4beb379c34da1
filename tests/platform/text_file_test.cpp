/*
 * Tests how the text reader splits bytes into lines when a line reaches or passes the length
 * bound. Each case is a byte string with its expected lines, served by an in-memory file in pieces
 * of several sizes, and the lines must come out the same for each size.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tl {
namespace {

// The bytes of a text file handed out in pieces of a fixed size, so line ends fall
// across the reader's refills.
class PiecedFile : public InputFile {
 public:
  PiecedFile(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  FileError read(char* out, size_t size, size_t& got) override {
    // The smallest of the room offered, the piece size and what is left. pos_ never passes the
    // end, so the subtraction cannot wrap, and at the end got is 0 without an error.
    got = std::min({size, piece_, bytes_.size() - pos_});
    std::memcpy(out, bytes_.data() + pos_, got);
    pos_ += got;
    return kNoError;
  }
  bool at_end() override { return pos_ == bytes_.size(); }

 private:
  std::string bytes_;
  size_t piece_;
  size_t pos_ = 0;
};

// Reading stops at the first result other than kNoError, so the end of the file and a real error
// look alike here.
std::vector<std::string> all_lines(const std::string& bytes, bool crlf_only, size_t piece) {
  PiecedFile file(bytes, piece);
  TextReader reader(file, crlf_only);
  std::vector<std::string> lines;
  std::string line;
  while (reader.read_line(line) == kNoError) lines.push_back(line);
  return lines;
}

TEST(TextReader, LinesBeyond64KiBAreCutAndTheRestPassedOver) {
  const size_t max = kMaxLineBytes;
  const std::string full(max, 'L');
  struct Case {
    const char* what;
    std::string bytes;
    bool crlf_only;
    std::vector<std::string> lines;
  };
  // An over-long line keeps its first max bytes and loses the rest up to its line end. With
  // crlf_only a bare LF is no line end, so in the last case the LF and the K after it are dropped
  // and NEXT follows.
  const std::vector<Case> cases = {
      {"short lines, LF and CR LF", "A\nB\r\nC", false, {"A", "B", "C"}},
      {"exactly the bound", full + "\r\nNEXT\r\n", false, {full, "NEXT"}},
      {"one byte over", full + "X\nNEXT\n", false, {full, "NEXT"}},
      {"a CR just past the bound", full + "\r\r\nNEXT\n", false, {full, "NEXT"}},
      {"a megabyte",
       std::string(1 << 20, 'M') + "\r\nNEXT",
       false,
       {std::string(max, 'M'), "NEXT"}},
      {"a megabyte that never ends", std::string(1 << 20, 'M'), false, {std::string(max, 'M')}},
      {"CR LF only: bare LFs inside a long key",
       std::string(max, 'K') + "\n\n\nK\r\nNEXT\r\n",
       true,
       {std::string(max, 'K'), "NEXT"}},
      {"CR LF only: a bare LF just past the bound", full + "\nK\r\nNEXT\r\n", true, {full, "NEXT"}},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {size_t{1} << 20, size_t{4096}, size_t{7}}) {
      if (piece == 7 && c.bytes.size() > 200000) continue;  // too slow a byte at a time
      EXPECT_EQ(all_lines(c.bytes, c.crlf_only, piece), c.lines) << c.what << ", piece " << piece;
    }
  }
}

}  // namespace
}  // namespace tl
