#pragma once

#include <string>

#include "core/context.h"

// The error trap. A failed operation is handed to check() (or trap_error), which
// records its number, text and file in ctx.error, reports it (a missing file
// quietly), waits a second and returns; a full disk (61) ends the program there.
//
// The rule: ctx.error.error_code is the last failure trapped, and it stays set
// until clear_error(). Whether one operation failed is told by check()'s return.
// error_recorded() asks instead whether anything failed since the last
// clear_error(), for a step judged as a whole (the lines of a file, the blocks of
// a message); the syntax screen and the fatal stop report what is recorded, and a
// caller may read error_code to tell which failure it was.
namespace tl {

// The program's text for an error number ("Report this error code!" when the
// number is not in the table).
std::string error_text_for(int number);
// Records and reports a failure; a full disk (61) ends the program here.
void trap_error(Context& ctx, int number);
// What trap_error does: records the number and its text, shows them (but for a
// missing file) with the file's line, waits a second; drops out on a full disk.
void describe_error(Context& ctx, int number);
// Forgets the recorded failure: a step judged as a whole starts here.
void clear_error(Context& ctx);
// True when a failure was trapped since the last clear_error().
bool error_recorded(const Context& ctx);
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
