#include "dupes/dupe_file.h"

#include <memory>
#include <string>

#include "core/error_trap.h"
#include "platform/text_file.h"
#include "text/numbers.h"

namespace tl {

namespace {

std::string dupe_file_name(const Context& ctx) {
  return ctx.run.source_id + ".DUP";
}

// True when a line was read; the end of the file is no failure, but a file that
// cannot be read stops the run: converting without its history would write again
// what was passed on before, and saving would lose that history for good.
bool next_line(Context& ctx, TextReader& reader, std::string& line) {
  const FileError e = reader.read_line(line);
  if (e == kErrReadPastEnd) return false;
  if (check(ctx, e, dupe_file_name(ctx)) != kNoError) fatal_stop(ctx);
  return true;
}

}  // namespace

void load_dupe_file(Context& ctx) {
  ctx.dupes = DupeTable{};
  ctx.run.duplicates_found = 0;
  std::unique_ptr<InputFile> file;
  const FileError opened = ctx.platform.files.open_input(dupe_file_name(ctx), file);
  // No file yet is an empty history; one that is there but cannot be read is not.
  if (opened == kErrFileNotFound) {
    check(ctx, opened);
    return;
  }
  if (check(ctx, opened, dupe_file_name(ctx)) != kNoError) fatal_stop(ctx);
  // Keys may hold any byte but CR LF, so lines end at CR LF only.
  TextReader reader(*file, true);
  std::string line;
  if (!next_line(ctx, reader, line) || !next_line(ctx, reader, line)) return;
  // Only the 500 slot lines are read, however long the file is.
  for (std::string& slot : ctx.dupes.slots) {
    if (!next_line(ctx, reader, slot)) return;
  }
}

void save_dupe_file(Context& ctx) {
  const std::string path = dupe_file_name(ctx);
  std::unique_ptr<OutputFile> file;
  if (check(ctx, ctx.platform.files.replace_output(path, file), path) != kNoError) {
    fatal_stop(ctx);
  }
  std::string text = number_text_form(ctx.run.duplicates_found) + " Dupes\r\n";
  text += ctx.run.source_id + "\r\n";
  for (const std::string& slot : ctx.dupes.slots) text += slot + "\r\n";
  // Written whole and put in place on close: a failure leaves the old file.
  if (check(ctx, file->write(text), path) != kNoError) fatal_stop(ctx);
  if (check(ctx, file->close(), path) != kNoError) fatal_stop(ctx);
}

}  // namespace tl
