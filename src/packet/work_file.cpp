/*
 * Holds one message's text between its conversion and its writing out. The file is opened once; a
 * message then goes through restart, append, begin_read_back and repeated read_work_block calls,
 * with files.work_read marking the next block. Failures are recorded first and then end the run.
 */
#include "packet/work_file.h"

#include "core/error_trap.h"
#include "platform/program_end.h"

namespace tl {

namespace {

// Traps a failure of the work file, naming it; no name is built when all is well.
FileError check_work(Context& ctx, FileError e) {
  return e == kNoError ? e : check(ctx, e, work_file_path(ctx));
}

// The directory part of a shown path, with its last "/".
std::string directory_of(const std::string& shown) {
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the result is empty.
  return shown.substr(0, shown.rfind('/') + 1);
}

}  // namespace

void work_file_failed(Context& ctx) {
  ctx.error.error_text = "Check Work Drive. Can't Write Buffer";
  fatal_stop(ctx);
}

std::string work_file_path(const Context& ctx) {
  return ctx.paths.work_path + "TARNLINK.BUF";
}

void open_work_file(Context& ctx, RunFiles& files) {
  const std::string path = work_file_path(ctx);
  clear_error(ctx);
  const FileError e = ctx.platform.files.open_work_file(path, files.work_file);
  if (e == kNoError) return;
  if (e == kErrFileExists) {
    ctx.console().write_line("Another TARNLINK run is using the work path " +
                             directory_of(ctx.platform.files.shown_path(path)) +
                             "; try again later");
    end_program(kStatusBusy);
  }
  check(ctx, e, path);
  work_file_failed(ctx);
}

void remove_work_file(Context& ctx, RunFiles& files) {
  // A second call, or one with no work file open, does nothing.
  if (!files.work_file) return;
  check_work(ctx, files.work_file->remove());
  files.work_file.reset();
}

void restart_work_file(RunFiles& files) {
  files.work_file->restart();
  files.work_read = 0;
}

void append_work_file(Context& ctx, RunFiles& files, std::string_view bytes) {
  if (!files.work_file || check_work(ctx, files.work_file->write(bytes)) != kNoError) {
    work_file_failed(ctx);
  }
}

int64_t work_text_bytes(const RunFiles& files) {
  // Right only once the fill is appended: 1000 bytes of text make a file of 1768, less 768.
  return files.work_file->size() - kWorkFileFill;
}

void begin_read_back(Context& ctx, RunFiles& files) {
  // Flushed first, so that bytes still buffered are there for the reads.
  if (check_work(ctx, files.work_file->flush()) != kNoError) work_file_failed(ctx);
  files.work_read = 0;
}

void read_work_block(Context& ctx, RunFiles& files) {
  size_t got = 0;
  const int64_t offset = files.work_read;
  FileError e = files.work_file->read(offset, files.work_block.data(), kBlockSize, got);
  // Moves on a whole block even after a short read; the checks below end the run in that case.
  files.work_read += static_cast<int64_t>(kBlockSize);
  if (e != kNoError && offset == 0) {
    check_work(ctx, e);
    ctx.error.error_text = "Check work Drive. Can't Read BUFFER";
    fatal_stop(ctx);
  }
  // The fill guarantees data for every block read; a short read means the file
  // is not what was written.
  if (e == kNoError && got < kBlockSize) e = kErrReadPastEnd;
  check_work(ctx, e);
  // One test covers the read above and the reply blocks written since the last read.
  check_reply_writes(ctx);
}

void check_reply_writes(Context& ctx) {
  if (!error_recorded(ctx)) return;
  ctx.error.error_text += " Get Block";
  fatal_stop(ctx);
}

void end_message(Context& ctx) {
  // split_message counts up from this value, so the first part of the next split message is 1.
  ctx.message.part_number = 0;
}

}  // namespace tl
