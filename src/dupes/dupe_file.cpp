#include "dupes/dupes.h"
#include "run/error_trap.h"
#include "run/text_file.h"
#include "screen/numbers.h"

namespace tl {

namespace {

std::string dupe_file_name(const Context& ctx) {
  return ctx.run.source_id + ".DUP";
}

// True when a line was read; the end of the file is no failure.
bool next_line(Context& ctx, TextReader& reader, std::string& line) {
  const FileError e = reader.read_line(line);
  if (e != kErrReadPastEnd) check(ctx, e);
  return e == kNoError;
}

}  // namespace

void load_dupe_file(Context& ctx) {
  ctx.dupes = DupeTable{};
  ctx.run.duplicates_found = 0;
  std::unique_ptr<InputFile> file;
  if (check(ctx, ctx.platform.files.open_input(dupe_file_name(ctx), file)) != kNoError) return;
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
  std::unique_ptr<OutputFile> file;
  if (check(ctx, ctx.platform.files.replace_output(dupe_file_name(ctx), file)) != kNoError) {
    fatal_stop(ctx);
  }
  std::string text = number_text_form(ctx.run.duplicates_found) + " Dupes\r\n";
  text += ctx.run.source_id + "\r\n";
  for (const std::string& slot : ctx.dupes.slots) text += slot + "\r\n";
  // Written whole and put in place on close: a failure leaves the old file.
  if (check(ctx, file->write(text)) != kNoError) fatal_stop(ctx);
  if (check(ctx, file->close()) != kNoError) fatal_stop(ctx);
}

}  // namespace tl
