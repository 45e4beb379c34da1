#include "run/startup.h"

#include <array>
#include <exception>
#include <memory>
#include <new>

#include "core/error_trap.h"
#include "core/run_summary.h"
#include "core/syntax_screen.h"
#include "platform/colours.h"
#include "platform/program_end.h"
#include "run/dispatch.h"
#include "setup/host_setup.h"
#include "setup/paths_dialog.h"
#include "setup/paths_file.h"
#include "setup/setup_file.h"
#include "setup/setup_screen.h"
#include "text/texts.h"

namespace tl {

namespace {

// The file a run locks in its directory, so only one run at a time works there.
constexpr const char* kLockFileName = "TARNLINK.LCK";

// The start-up title is kept scrambled, so the name is not a plain string in the
// program that a patch could change.
constexpr unsigned char kTitleKey = 0x5A;
constexpr std::array<unsigned char, 11> kStoredTitle = {0x0B, 0x0D, 0x11, 0x7A, 0x1D, 0x1B,
                                                        0x0E, 0x1F, 0x0D, 0x1B, 0x03};

std::string startup_title() {
  std::string title;
  for (unsigned char stored : kStoredTitle) title.push_back(static_cast<char>(stored ^ kTitleKey));
  return title;
}

// A new setup is built only where none exists: one that exists but does not load
// is reported and kept, never built over.
[[noreturn]] void setup_mode(Context& ctx) {
  ctx.door_id = ctx.command_tail.substr(1);
  const FileError loaded = load_setup(ctx, ctx.door_id);
  if (loaded != kNoError) {
    if (loaded != kErrFileNotFound && loaded != kErrBadFileName) {
      ctx.console().write_line(unreadable_setup_line(ctx.door_id));
      fatal_stop(ctx);
    }
    build_host_setup(ctx, ctx.door_id);
  }
  edit_setup(ctx, true);
}

// Taken once the paths file is known to exist, so that a missing file is still
// reported as missing and not created by the lock. A lock file of another user's, or
// something else in its place, would let that user keep every run out: the run stops
// and names it.
void lock_run(Context& ctx, std::unique_ptr<FileLock>& lock) {
  const FileError locked = ctx.platform.files.lock(kLockFileName, lock);
  if (locked == kErrFileExists) {
    ctx.console().write_line("Another TARNLINK run is active in this directory; try again later");
    end_program(kStatusBusy);
  }
  if (locked == kErrAccess) {
    ctx.console().write_line("The lock file is not a plain file of this user's own: " +
                             ctx.platform.files.shown_path(kLockFileName));
    end_program(kStatusFailed);
  }
  if (locked != kNoError) {
    // Not locked, but the run can still do its work.
    check(ctx, locked, kLockFileName);
  }
}

// Every mode but the paths dialog needs the paths file; the dialog makes it.
[[noreturn]] void paths_file_missing(Context& ctx, FileError why) {
  show_startup_screen(ctx);
  ctx.console().write_line(".DAT file missing");
  if (why == kErrFileNotFound) {
    ctx.console().write_line(ctx.platform.files.shown_path(kPathsFileName) +
                             " not found: an empty TARNLINK.DAT serves, or run tarnlink -PATHS");
  } else {
    show_error_file(ctx);  // there, but not readable: the trap has said why
  }
  end_program(kStatusFailed);
}

// Ends the run after a failure that escaped every trap, in one line.
int end_unexpectedly(Context& ctx, const std::string& what) {
  try {
    if (ctx.run.failure.empty()) ctx.run.failure = what;
    log_owed_summary(ctx, kStatusFailed);
    ctx.console().set_colour(kLightGrey, kBlack);
    ctx.console().write_line("ERROR " + what + "    Can not recover!");
  } catch (...) {
  }
  return kStatusFailed;
}

}  // namespace

std::string make_command_tail(const std::string& command_line) {
  std::string tail = command_line.substr(0, command_line.find_first_of(std::string("\r\0", 2)));
  return upper_az(without_leading_blanks(tail));
}

namespace {

// start_program, with running out of memory reported by the trap as error 7, as
// any failure is, before the program ends.
void start_reporting_memory(Context& ctx, const std::string& command_line) {
  try {
    start_program(ctx, command_line);
  } catch (const std::bad_alloc&) {
    check(ctx, kErrOutOfMemory);
    end_program(kStatusFailed);
  }
}

}  // namespace

int run_program(Platform& platform, const std::string& command_line) {
  Context ctx(platform);
  try {
    start_reporting_memory(ctx, command_line);
  } catch (const ProgramEnd& end) {
    log_owed_summary(ctx, end.status);
    return end.status;
  } catch (const std::bad_alloc&) {
    // Even the report of it ran out.
    return end_unexpectedly(ctx, "Out of memory! Get more man");
  } catch (const std::exception& e) {
    return end_unexpectedly(ctx, e.what());
  } catch (...) {
    return end_unexpectedly(ctx, "Report this error code!");
  }
  return kStatusFailed;  // start_program never returns
}

void start_program(Context& ctx, const std::string& command_line) {
  RunState& run = ctx.run;
  run.run_start = ctx.platform.clock.clock_of_day();
  run.process_start = ctx.platform.clock.clock_of_day();
  run.started = ctx.platform.clock.now();

  ctx.command_tail = make_command_tail(command_line);
  const bool paths_dialog = ctx.command_tail.compare(0, 6, "-PATHS") == 0;

  // Held until the program ends, whichever way it ends.
  std::unique_ptr<FileLock> lock;
  {
    std::unique_ptr<InputFile> paths;
    clear_error(ctx);
    const FileError opened =
        check(ctx, ctx.platform.files.open_input(kPathsFileName, paths), kPathsFileName);
    if (opened != kNoError) {
      paths.reset();
      // A first start: the dialog begins from empty paths and saves the file. A
      // file that is there but cannot be read is never replaced.
      if (!paths_dialog || opened != kErrFileNotFound) paths_file_missing(ctx, opened);
      clear_error(ctx);
      lock_run(ctx, lock);
    } else {
      lock_run(ctx, lock);
      read_paths_file(ctx, *paths);
    }
  }
  show_startup_screen(ctx);

  if (ctx.command_tail.empty()) show_syntax(ctx, kStatusSyntax);
  if (paths_dialog) edit_paths(ctx);
  if (ctx.command_tail[0] == '-') setup_mode(ctx);
  conversion_mode(ctx);
}

void show_startup_screen(Context& ctx) {
  Console& console = ctx.console();
  console.clear_screen();
  console.select_80_columns();
  console.clear_screen();
  console.locate(10, 31);
  console.set_colour(kBlink + kCyan, kBlack);
  console.write_line("\xB0\xB1\xB2 " + startup_title() + " \xB2\xB1\xB0");
  console.set_colour(kLightGrey, kBlack);
  console.line_end();
}

}  // namespace tl
