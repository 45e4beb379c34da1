#include "run/dispatch.h"

#include <string>

#include "core/error_trap.h"
#include "core/syntax_screen.h"
#include "packet/conversion.h"
#include "platform/program_end.h"
#include "screen/wait.h"
#include "setup/setup_file.h"
#include "text/texts.h"

namespace tl {

void conversion_mode(Context& ctx) {
  const std::string& tail = ctx.command_tail;
  const size_t blank = tail.find(' ');
  ctx.door_id = tail.substr(0, blank);
  std::string direction;
  if (blank != std::string::npos) {
    for (size_t i = blank; i < tail.size(); ++i) {
      if (tail[i] != ' ') direction.push_back(tail[i]);
    }
  }
  direction = upper_az(direction);

  const FileError e = load_setup(ctx, ctx.door_id);
  if (e != kNoError) {
    // A setup that exists but does not load is not called missing, nor damaged
    // when it could not be read at all.
    if (e == kErrFileNotFound || e == kErrBadFileName) {
      ctx.console().write_line("No setup found for " + ctx.door_id);
    } else if (e == kErrReadPastEnd) {
      ctx.console().write_line("Damaged setup for " + ctx.door_id);
    } else {
      ctx.console().write_line(unreadable_setup_line(ctx.door_id));
    }
    fatal_stop(ctx);
  }
  if (ctx.setup.conference_count() == 1) {
    ctx.console().write_line("Check Conversion setup! Only 1 Area is set");
    wait_seconds(ctx.platform, 1);
  }
  // The direction counts only once the door id is known to have a setup.
  if (!settle_roles(ctx, direction)) show_syntax(ctx, kStatusSyntax);
  run_conversion(ctx);
}

bool settle_roles(Context& ctx, const std::string& direction) {
  const ConversionSetup& setup = ctx.setup;
  RunState& run = ctx.run;
  Direction settled = Direction::unsettled;
  if (direction == "I") {
    settled = Direction::input;
    run.source_id = ctx.door_id;
    run.target_id = setup.node_id;
    run.origin_tag = setup.host_tag;
    run.sysop_name = setup.host_sysop;
    // Incoming mail is never forwarded; only the network origin line stays.
    run.effective_door_type =
        setup.door_type == kDoorFriendlyNetwork ? kDoorFriendlyNetwork : kDoorFriendly;
    run.dupe_checking = setup.dupe_checking;
  } else if (direction == "O") {
    settled = Direction::output;
    run.source_id = setup.node_id;
    run.target_id = ctx.door_id;
    run.origin_tag = setup.node_tag;
    run.sysop_name = setup.node_sysop;
    run.effective_door_type = setup.door_type;
    run.dupe_checking = setup.dupe_checking != kDupesOff ? kDupesKillAll : kDupesOff;
  } else {
    return false;
  }
  run.direction = settled;
  // Without a Node ID the run has no packet name for the node's side.
  if (setup.node_id.empty()) {
    ctx.console().write_line("The setup of " + ctx.door_id + " has no Node ID: run tarnlink -" +
                             ctx.door_id + ", press 4, type the Node ID and save with S");
    check(ctx, kErrBadFileName, setup_file_name(ctx.door_id));
    fatal_stop(ctx);
  }
  // Both ids name packets, the reply file and the duplicate file, and go into
  // the archivers' command lines; an empty one would name a hidden ".REP" that no
  // BBS imports.
  if (!is_safe_file_id(run.source_id) || !is_safe_file_id(run.target_id) || run.source_id.empty() ||
      run.target_id.empty()) {
    check(ctx, kErrBadFileName);
    fatal_stop(ctx);
  }
  return true;
}

}  // namespace tl
