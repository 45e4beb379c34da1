/*
 * Runs a single message through the conversion and collects what it writes in memory. A test sets
 * the header, hands body blocks to convert, which drives the work file and finish_message, and
 * then reads the result from written, which cuts the collected bytes back into messages. The
 * context and run files are shared by these steps, and the collected bytes are not cleared between
 * conversions, so later output follows earlier output.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formatters.h"
#include "packet/block_format.h"
#include "packet/body.h"
#include "packet/test_run.h"
#include "packet/work_file.h"
#include "support/test_platform.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl::test {

inline const std::string kE3(1, kLineEnd);

// A reply message file that collects its bytes; it can fail from one write on.
class CollectingFile : public OutputFile {
 public:
  explicit CollectingFile(std::string& bytes) : bytes_(bytes) {}
  FileError write(std::string_view bytes) override {
    // Writes are counted only while fail_from is set. With fail_from = 2 two writes pass, then the
    // third and all later ones fail and add nothing.
    if (fail_from && writes_++ >= *fail_from) return fail_error;
    bytes_.append(bytes);
    return kNoError;
  }
  FileError close() override { return kNoError; }
  std::optional<int> fail_from;
  FileError fail_error = kErrDeviceIo;

 private:
  std::string& bytes_;
  int writes_ = 0;
};

inline Block make_block(std::string_view text, char fill = ' ') {
  Block b;
  b.fill(fill);
  // Text longer than a block is cut; shorter text leaves the fill character behind it.
  std::copy_n(text.data(), std::min(text.size(), kBlockSize), b.data());
  return b;
}

inline std::string tear_line(bool fidonet) {
  std::string tear;
  make_tear_line(tear);
  // Only the second character differs, so the line keeps its length.
  if (fidonet) tear[1] = '!';
  return tear;
}

// One message as written to the reply message file.
struct Written {
  std::string header;
  std::string body;
  // The count includes the header block itself, so the body has one block fewer.
  int64_t block_count() const { return read_number(header.substr(116, 6)); }
  std::string subject() const { return header.substr(71, 25); }
};

// A context ready to convert one message: an input run on a friendly door, the
// work file in the test directory and the reply message file collected.
class BodyTest : public ::testing::Test {
 protected:
  BodyTest() {
    auto file = std::make_unique<CollectingFile>(reply);
    // Taken before the move: files owns the collector afterwards, and this pointer lets a test set
    // its failures.
    reply_file = file.get();
    files.reply_file = std::move(file);
    ctx.run.direction = Direction::input;
    ctx.run.origin_tag = "Host BBS";
    ctx.setup.max_size = 999;
    ctx.setup.forward_text = "This message was from";
    ctx.user_name = "NODE ACCOUNT";
    set_header("JOHN DOE", 5);
  }

  void set_header(std::string_view from, int64_t conference) {
    // The pieces fill offsets 0 to 95 in header order (1 + 7 + 13 + 3 * 25 = 96), so each must
    // keep its width; the rest stays blank.
    Block h = make_block(" " + fill_cut("12", 7) + "12-23-2610:00" + fill_cut("ALL", 25) +
                         fill_cut(from, 25) + fill_cut("Hello", 25));
    h[127] = ' ';
    split_header_block(h, ctx.message.header);
    ctx.message.conference_number = conference;
    ctx.message.author_name = ctx.message.header.from_name;
  }

  // Hands the body blocks over as the conversion loop does.
  void convert(const std::vector<Block>& blocks) {
    MessageState& m = ctx.message;
    // Counts the header too: three body blocks give 4. At least one body block is required, as the
    // first and last are used unconditionally.
    m.block_count = static_cast<int64_t>(blocks.size()) + 1;
    if (!files.work_file) open_work_file(ctx, files);
    restart_work_file(files);
    start_work_file(ctx, files, blocks[0]);
    // Stops before the last block, which goes to finish_message instead. With a single block
    // nothing is appended, and that block serves as both first and last.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
      append_work_file(ctx, files, std::string_view(blocks[i].data(), kBlockSize));
    }
    finish_message(ctx, files, blocks.back());
  }

  std::vector<Written> written() const {
    std::vector<Written> out;
    size_t pos = 0;
    while (pos + kBlockSize <= reply.size()) {
      Written w;
      w.header = reply.substr(pos, kBlockSize);
      // A count of 0 is treated as no body, so the position still moves on by a block. A count of
      // 3 gives two body blocks and a step of 384 bytes.
      const size_t body = static_cast<size_t>(std::max<int64_t>(w.block_count() - 1, 0));
      w.body = reply.substr(pos + kBlockSize, body * kBlockSize);
      pos += (body + 1) * kBlockSize;
      out.push_back(w);
    }
    return out;
  }

  // Declared before the collected bytes and so destroyed after them; the collector it owns must
  // not touch them in its destructor.
  TestRun t;
  Context& ctx = t.ctx;
  RunFiles& files = t.files;
  std::string reply;
  CollectingFile* reply_file = nullptr;
};

}  // namespace tl::test
