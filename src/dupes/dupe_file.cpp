#include "dupes/dupe_file.h"

#include <memory>
#include <string>

#include "dupes/history_file.h"
#include "dupes/key_table.h"

namespace tl {

namespace {

std::string dupe_file_name(const Context& ctx) {
  return ctx.run.source_id + ".DUP";
}

// Only the 500 slot lines are read, however long the file is.
void read_slots(Context& ctx, TextReader& reader, const std::string& name) {
  for (std::string& slot : ctx.dupes.slots) {
    if (!next_history_line(ctx, reader, name, slot)) return;
  }
}

}  // namespace

void load_dupe_file(Context& ctx) {
  ctx.dupes = DupeTable{};
  ctx.run.duplicates_found = 0;
  const std::string name = dupe_file_name(ctx);
  std::unique_ptr<InputFile> file;
  if (!open_history_file(ctx, name, file)) return;
  // Keys may hold any byte but CR LF, so lines end at CR LF only.
  TextReader reader(*file, true);
  if (!skip_history_heading(ctx, reader, name)) return;
  read_slots(ctx, reader, name);
  index_keys(ctx.dupes);
}

void save_dupe_file(Context& ctx) {
  const std::string path = dupe_file_name(ctx);
  std::unique_ptr<OutputFile> file = replace_history_file(ctx, path);
  std::string text = history_heading(ctx, ctx.run.duplicates_found, "Dupes");
  for (int age = 0; age < kDupeSlots; ++age) {
    text += key_by_age(ctx.dupes, age);
    text += "\r\n";
  }
  // Written whole and put in place on close: a failure leaves the old file.
  write_history_text(ctx, *file, path, text);
  place_history_file(ctx, *file, path);
}

}  // namespace tl
