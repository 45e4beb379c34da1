/*
 * Shows the command line help, then what the user typed, and ends the program. A recorded error
 * and a pending run summary are added below when the context holds them. The end is a thrown
 * ProgramEnd carrying the caller's status, so the stack unwinds and run_program turns it into the
 * exit status.
 */
#include <string>

#include "platform/program_end.h"
#include "run/error_trap.h"
#include "run/run_summary.h"
#include "run/startup.h"
#include "screen/numbers.h"

namespace tl {

namespace {

struct SyntaxLine {
  int colour;
  const char* text;
};

// Each row carries its own foreground colour, and blank rows are real entries that make the
// spacing.
constexpr SyntaxLine kSyntaxLines[] = {
    {12, " Command Line Syntax "},
    {12, ""},
    {12, " HOST I          Input from Host.QWK to   Node.REP"},
    {12, " HOST O          Output to  Host.REP from Node.QWK"},
    {14, " -HOST           Read HOST.QWK and setup the HOST BBS"},
    {12, " -PATHS          Set path to QWKs and REPs"},
    {8, ""},
    {8, "                 Enter Door ID in place of HOST or NODE"},
    {8, "                 and do not enter .qwk or .rep"},
    {8, "                 (See DOC for more info)"},
    {8, ""},
    {8, "                 Be sure that your QWKs are not named QW0 or QW1"},
    {14, ""},
    {14, "                 You must have a HOST.QWK to create a setup"},
    {2, ""},
};

}  // namespace

// Never returns: conversion_mode and start_program call it without a return and rely on that.
void show_syntax(Context& ctx, int status) {
  Console& console = ctx.console();
  console.clear_screen();
  for (const SyntaxLine& line : kSyntaxLines) {
    console.set_colour(line.colour, 0);
    console.write_line(line.text);
  }
  console.write("  You typed >");
  console.set_colour(22, 0);
  // Shows the tail after make_command_tail, so "host x" appears as "HOST X".
  console.write(ctx.command_tail);
  console.set_colour(2, 0);
  console.write("<");
  if (ctx.error.error_code != 0) {
    console.set_colour(20, 0);
    console.write_line("         [Error #" + number_display_form(ctx.error.error_code) + " " +
                       ctx.error.error_text + "]");
    console.set_colour(7, 0);
    show_error_file(ctx);
  }
  if (ctx.run.summary != RunSummary::none) {
    // Without an error the cursor still stands behind the closing "<", so the summary needs a
    // fresh line.
    if (console.col() != 1) console.line_end();
    console.set_colour(7, 0);
    write_run_summary(ctx);
  }
  console.set_colour(7, 0);
  throw ProgramEnd{status};
}

}  // namespace tl
