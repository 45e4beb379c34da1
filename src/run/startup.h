#pragma once

#include <string>

#include "core/context.h"
#include "platform/platform.h"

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

}  // namespace tl
