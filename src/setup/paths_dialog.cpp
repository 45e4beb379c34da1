#include "setup/paths_dialog.h"

#include <string>

#include "core/error_trap.h"
#include "core/exit_screen.h"
#include "platform/program_end.h"
#include "screen/read_field.h"
#include "screen/window.h"
#include "setup/paths_file.h"

namespace tl {

namespace {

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
  // The typed paths were not stored: the dialog did not finish its work.
  if (write_paths_file(ctx) != kNoError) ctx.end_status = kStatusFailed;
  exit_screen(ctx);
}

}  // namespace tl
