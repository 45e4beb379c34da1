#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "packet/run_files.h"

// The work file's life in a run, and what finish_message and split_message share
// about reading it back.
namespace tl {

// The NUL fill after a message's text: six blocks.
inline constexpr int64_t kWorkFileFill = 6 * static_cast<int64_t>(kBlockSize);

// work_path + "TARNLINK.BUF".
std::string work_file_path(const Context& ctx);
// Opens and locks the work file for the whole run, right after the packet test.
// Another run holding it ends this one with kStatusBusy before it touches any
// file; an entry that is not this user's own plain file, or a work path that
// leads nowhere, ends it with "Check Work Drive. Can't Write Buffer" and the
// file's name.
void open_work_file(Context& ctx, RunFiles& files);
// Removes the work file at the end of the run, while it is still locked.
void remove_work_file(Context& ctx, RunFiles& files);
// Ends the run with "Check Work Drive. Can't Write Buffer".
[[noreturn]] void work_file_failed(Context& ctx);
// Empties the work file's content for the next converted message.
void restart_work_file(RunFiles& files);
// Appends bytes to the run's work file. A failed write ends the run with "Check
// Work Drive. Can't Write Buffer": a work file with a gap would re-block the
// message wrongly.
void append_work_file(Context& ctx, RunFiles& files, std::string_view bytes);
// Bytes of the work file before its NUL fill.
int64_t work_text_bytes(const RunFiles& files);
// Puts the whole message into the work file and starts reading it back from its
// first byte.
void begin_read_back(Context& ctx, RunFiles& files);
// Reads the next 128 bytes of the work file into files.work_block. A first read that
// fails ends the run with "Check work Drive. Can't Read BUFFER"; a later failed or
// short read (and an error left by the previous write) with " Get Block" after
// the error's text.
void read_work_block(Context& ctx, RunFiles& files);
// Ends the run when a write of the message's blocks has failed since the last read.
void check_reply_writes(Context& ctx);
// part_number 0: the message is done.
void end_message(Context& ctx);

}  // namespace tl
