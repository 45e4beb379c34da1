#pragma once

#include <string>

#include "run/context.h"

namespace tl {

// The program's text for an error number ("Report this error code!" when the
// number is not in the table).
std::string error_text_for(int number);
// Records and reports a failure; a full disk (61) ends the program here.
void trap_error(Context& ctx, int number);
void describe_error(Context& ctx, int number);
// Convenience for file operations: traps a non-zero result and returns it.
int check(Context& ctx, int file_error);
// The same for an operation on the file at path (DOS-style): the report names the
// absolute host path that was tried.
int check(Context& ctx, int file_error, const std::string& path);
// The line that names the file of the recorded error ("  file: <path>"), when
// there is one.
void show_error_file(Context& ctx);
// Reports the recorded error as unrecoverable and ends through the exit screen.
[[noreturn]] void fatal_stop(Context& ctx);

}  // namespace tl
