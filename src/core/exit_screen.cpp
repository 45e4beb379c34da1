#include "core/exit_screen.h"

#include <algorithm>
#include <string>

#include "core/formatters.h"
#include "core/run_summary.h"
#include "platform/colours.h"
#include "platform/program_end.h"
#include "screen/wait.h"

namespace tl {

namespace {

// The summary line ends the last screen, on its bottom rows, so it stays readable
// after the end; a long one takes the rows it needs.
void show_summary_at_bottom(Context& ctx) {
  if (ctx.run.summary == RunSummary::none) return;
  const int rows = static_cast<int>((summary_line(ctx).size() + kScreenCols - 1) / kScreenCols);
  ctx.console().locate(std::max(1, std::min(24, kScreenRows + 1 - rows)), 1);
  write_run_summary(ctx);
}

}  // namespace

void exit_screen(Context& ctx) {
  Console& console = ctx.console();
  console.set_colour(kBrown, kBlack);
  for (int i = 0; i < 40; ++i) console.line_end();
  // The last lines roll out one clock tick at a time.
  for (int i = 0; i < 20; ++i) {
    wait_seconds(ctx.platform, 0.01);
    console.line_end();
  }

  console.set_colour(kCyan, kBlack);
  std::string tear_line;
  make_tear_line(tear_line);
  console.clear_screen();
  console.line_end();
  console.line_end();
  console.write(tear_line.substr(0, tear_line.size() - 1) + "  Release Date 2/96");
  console.line_end();
  console.line_end();
  console.line_end();

  console.set_colour(kLightGrey, kBlack);
  format_elapsed(ctx);
  console.locate(21, 55);
  console.write("Process Time " + ctx.run.process_time_text);
  console.locate(22, 55);
  console.write("Run     Time " + ctx.run.total_time_text);
  show_summary_at_bottom(ctx);
  console.refresh(true);
  end_program(ctx.end_status);
}

void end_in_failure(Context& ctx) {
  ctx.end_status = kStatusFailed;
  exit_screen(ctx);
}

}  // namespace tl
