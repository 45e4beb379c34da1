#include "setup/paths_file.h"

#include <array>
#include <memory>
#include <string>

#include "core/error_trap.h"
#include "core/exit_screen.h"
#include "platform/program_end.h"
#include "platform/text_file.h"
#include "screen/read_field.h"
#include "screen/wait.h"
#include "screen/window.h"
#include "text/texts.h"

namespace tl {

namespace {

constexpr size_t kPathsLines = 12;

// The values of the twelve lines, in file order.
std::array<std::string*, kPathsLines> paths_lines(Context& ctx) {
  PathsFile& p = ctx.paths;
  return {&p.reserved[0], &p.reserved[1],   &p.reserved[2],  &p.qwk_path,
          &p.rep_path,    &p.last_node_tag, &p.last_node_id, &p.reserved[3],
          &ctx.user_name, &p.reserved[4],   &p.reserved[5],  &p.work_path};
}

// One path of the dialog: its present value shown, the whole path typed anew.
void ask_path(Context& ctx, std::string& path, const char* prompt) {
  Console& console = ctx.console();
  draw_backdrop(ctx.console());
  prompt_box(ctx.console());
  console.locate(8, 7);
  console.write_line(path);
  console.locate(9, 7);
  console.write_line(prompt);
  console.locate(10, 7);
  std::string typed;
  read_field(ctx.platform, typed, LetterCase::capitals);
  if (typed.empty() || typed.back() != '\\') typed.push_back('\\');
  path = typed;
}

}  // namespace

void read_paths_file(Context& ctx, InputFile& file) {
  clear_error(ctx);  // the lines are judged as a whole
  TextReader reader(file);
  FileError last = kNoError;  // the last line that could not be read
  for (std::string* value : paths_lines(ctx)) {
    std::string line;
    const FileError e = check(ctx, reader.read_line(line), kPathsFileName);
    if (e == kNoError) {
      *value = without_leading_blanks(line);
    } else {
      last = e;
    }
  }
  if (last != kNoError) ctx.paths.work_path = "\\";
  if (last == kErrReadPastEnd) {
    ctx.console().write_line(" Upgrading and fixing (EOF) markers....");
    ctx.paths.reserved[4].clear();
    ctx.paths.reserved[5].clear();
    write_paths_file(ctx);
    wait_seconds(ctx.platform, 0.1);
  }
}

void write_paths_file(Context& ctx) {
  std::unique_ptr<OutputFile> out;
  if (check(ctx, ctx.platform.files.replace_output(kPathsFileName, out), kPathsFileName) !=
      kNoError) {
    return;
  }
  bool written = true;
  for (const std::string* value : paths_lines(ctx)) {
    if (check(ctx, write_text_line(*out, *value), kPathsFileName) != kNoError) written = false;
  }
  // A file that could not be written whole is dropped: the old one stays.
  if (written) check(ctx, out->close(), kPathsFileName);
}

void edit_paths(Context& ctx) {
  ask_path(ctx, ctx.paths.qwk_path, "Enter QWK Path");
  ask_path(ctx, ctx.paths.rep_path, "Enter REP Path");
  ask_path(ctx, ctx.paths.work_path, "RAMdisk or work Path");

  Console& console = ctx.console();
  draw_backdrop(ctx.console());
  prompt_box(ctx.console());
  console.locate(8, 7);
  console.write_line("Saving PathNames");
  console.locate(9, 7);
  console.write_line(ctx.paths.qwk_path);
  console.locate(10, 7);
  console.write_line(ctx.paths.rep_path);
  clear_error(ctx);
  write_paths_file(ctx);
  // The typed paths were not stored: the dialog did not finish its work.
  if (error_recorded(ctx)) ctx.end_status = kStatusFailed;
  exit_screen(ctx);
}

}  // namespace tl
