/*
 * Opens, reads and replaces a history file, turning each file error into either a plain false or a
 * stop of the run. A load opens the file, skips the heading and reads lines until false comes
 * back; a save takes a new file, writes its text and places it last. The heading is skipped by its
 * count of lines and its content is not compared with anything.
 */
#include "dupes/history_file.h"

#include "core/error_trap.h"
#include "text/numbers.h"

namespace tl {

bool open_history_file(Context& ctx, const std::string& name, std::unique_ptr<InputFile>& file) {
  const FileError opened = ctx.platform.files.open_input(name, file);
  if (opened == kErrFileNotFound) {
    // A missing file goes through check but does not stop the run: the caller goes on with the
    // empty table it has just set up.
    check(ctx, opened);
    return false;
  }
  if (check(ctx, opened, name) != kNoError) fatal_stop(ctx);
  return true;
}

bool next_history_line(Context& ctx, TextReader& reader, const std::string& name,
                       std::string& line) {
  const FileError e = reader.read_line(line);
  if (e == kErrReadPastEnd) return false;
  if (check(ctx, e, name) != kNoError) fatal_stop(ctx);
  return true;
}

bool skip_history_heading(Context& ctx, TextReader& reader, const std::string& name) {
  std::string line;
  return next_history_line(ctx, reader, name, line) && next_history_line(ctx, reader, name, line);
}

std::string history_heading(const Context& ctx, int64_t count, std::string_view what) {
  // Exactly two line ends, matching the two reads of skip_history_heading; a third line here would
  // be taken for an entry on the next load.
  return number_text_form(count) + " " + std::string(what) + "\r\n" + ctx.run.source_id + "\r\n";
}

std::unique_ptr<OutputFile> replace_history_file(Context& ctx, const std::string& name) {
  std::unique_ptr<OutputFile> file;
  if (check(ctx, ctx.platform.files.replace_output(name, file), name) != kNoError) {
    fatal_stop(ctx);
  }
  return file;
}

void write_history_text(Context& ctx, OutputFile& file, const std::string& name,
                        std::string_view text) {
  if (check(ctx, file.write(text), name) != kNoError) fatal_stop(ctx);
}

void place_history_file(Context& ctx, OutputFile& file, const std::string& name) {
  if (check(ctx, file.close(), name) != kNoError) fatal_stop(ctx);
}

}  // namespace tl
