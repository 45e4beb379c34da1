#include "packet/packet_damage.h"

#include <array>

#include "platform/colours.h"
#include "screen/wait.h"
#include "text/texts.h"

namespace tl {
namespace {

// "message 3 on, 260864 of the file's 261248 bytes"
std::string not_converted_text(const RunState& run, const RunFiles& files) {
  std::string text = "message " + std::to_string(run.damaged_message) + " on";
  if (files.message_size < 0) return text;
  return text + ", " + std::to_string(files.message_size - files.header_offset) +
         " of the file's " + std::to_string(files.message_size) + " bytes";
}

}  // namespace

void report_damage(Context& ctx, const RunFiles& files, const std::string& damage) {
  RunState& run = ctx.run;
  run.damaged_message = run.headers_read + 1;
  run.damaged_offset = files.header_offset;
  const std::array<std::string, 4> lines = {
      "MESSAGES.DAT is damaged at message " + std::to_string(run.damaged_message) + ", byte " +
          std::to_string(run.damaged_offset) + ":",
      damage, "Not converted: " + not_converted_text(run, files),
      "  file: " + ctx.platform.files.shown_path(ctx.paths.qwk_path + run.source_id + ".QWK")};
  Console& c = ctx.console();
  c.set_colour(kLightRed, kBlack);
  int row = 21;
  for (const std::string& line : lines) {
    if (ctx.setup.windows == kWindowOff) {
      // The one-line viewer scrolls; the report is more lines among them.
      c.write_line(line);
    } else {
      // Below the viewer window, over the packet's own first block.
      c.locate(row++, 1);
      c.write(line.size() < 79 ? fill_cut(line, 79) : line);
    }
  }
  c.set_colour(kLightGrey, kBlack);
  // Time to read it before the run goes on to pack what came before.
  wait_seconds(ctx.platform, 2);
}

}  // namespace tl
