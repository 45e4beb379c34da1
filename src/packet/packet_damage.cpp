#include "packet/packet_damage.h"

#include "platform/colours.h"

namespace tl {
namespace {

// "message 3 to the end of the file, 260864 of its 261248 bytes"
std::string not_converted_text(const RunState& run, const RunFiles& files) {
  std::string text = "message " + std::to_string(run.damaged_message) + " to the end of the file";
  if (files.message_size < 0) return text;
  return text + ", " + std::to_string(files.message_size - files.header_offset) + " of its " +
         std::to_string(files.message_size) + " bytes";
}

}  // namespace

void report_damage(Context& ctx, const RunFiles& files, const std::string& damage) {
  RunState& run = ctx.run;
  run.damaged_message = run.headers_read + 1;
  run.damaged_offset = files.header_offset;
  Console& c = ctx.console();
  c.set_colour(kLightRed, kBlack);
  c.write_line("MESSAGES.DAT is damaged at message " + std::to_string(run.damaged_message) +
               ", byte " + std::to_string(run.damaged_offset) + ": " + damage);
  c.write_line("Not converted: " + not_converted_text(run, files));
  c.write_line("  file: " +
               ctx.platform.files.shown_path(ctx.paths.qwk_path + run.source_id + ".QWK"));
  c.set_colour(kLightGrey, kBlack);
}

}  // namespace tl
