#pragma once

#include <string>

#include "platform/platform.h"
#include "run/context.h"

namespace tl {

// The whole program on a platform: start-up, one mode, the end. Returns the exit
// status. command_line is the program's arguments joined by one blank.
int run_program(Platform& platform, const std::string& command_line);

// The command tail as the program takes it: leading blanks removed, a..z made
// capitals, cut before the first CR or NUL.
std::string make_command_tail(const std::string& command_line);
// Start-up through dispatch; ends by throwing ProgramEnd.
[[noreturn]] void start_program(Context& ctx, const std::string& command_line);
void show_startup_screen(Context& ctx);
// The "Command Line Syntax" screen; ends the program with status.
[[noreturn]] void show_syntax(Context& ctx, int status);
// The line for a setup that exists but cannot be read (not one that ends early).
std::string unreadable_setup_line(const std::string& door_id);
// Conversion mode: splits the tail, loads the setup, settles the roles, runs.
[[noreturn]] void conversion_mode(Context& ctx);
// Fills ctx.run's roles from the loaded setup and a direction "I" or "O";
// false for any other direction.
bool settle_roles(Context& ctx, const std::string& direction);

}  // namespace tl
