/*
 * Serves a string's bytes through the InputFile interface, with one position that read moves
 * forward and at_end compares with the length.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace tl::test {

// A file held in memory, read front to back.
class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  FileError read(char* out, size_t size, size_t& got) override {
    // pos_ stays within the size, so the subtraction cannot wrap; at the end got is 0.
    got = std::min(size, bytes_.size() - pos_);
    std::memcpy(out, bytes_.data() + pos_, got);
    pos_ += got;
    return kNoError;
  }
  bool at_end() override { return pos_ >= bytes_.size(); }
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace tl::test
