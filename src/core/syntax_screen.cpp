/*
 * Paints the usage screen from a table, echoes what was typed and then adds, in this order, the
 * recorded error, the caller's reason and the run's summary, as far as there are any. The error is
 * read from ctx.error, so a caller that wants it shown must not clear it first. The summary comes
 * last because it is written without a line end.
 */
#include "core/syntax_screen.h"

#include <string>

#include "core/error_trap.h"
#include "core/run_summary.h"
#include "platform/colours.h"
#include "platform/program_end.h"
#include "text/numbers.h"

namespace tl {

namespace {

struct SyntaxLine {
  int colour;
  const char* text;
};

// A row with empty text still takes a screen line, so such rows set the spacing.
constexpr SyntaxLine kSyntaxLines[] = {
    {kLightRed, " Command Line Syntax "},
    {kLightRed, ""},
    {kLightRed, " HOST I          Input from Host.QWK to   Node.REP"},
    {kLightRed, " HOST O          Output to  Host.REP from Node.QWK"},
    {kYellow, " -HOST           Read HOST.QWK and setup the HOST BBS"},
    {kLightRed, " -PATHS          Set path to QWKs and REPs"},
    {kDarkGrey, ""},
    {kDarkGrey, "                 Enter Door ID in place of HOST or NODE"},
    {kDarkGrey, "                 and do not enter .qwk or .rep"},
    {kDarkGrey, "                 (See DOC for more info)"},
    {kDarkGrey, ""},
    {kDarkGrey, "                 Be sure that your QWKs are not named QW0 or QW1"},
    {kYellow, ""},
    {kYellow, "                 You must have a HOST.QWK to create a setup"},
    {kGreen, ""},
};

}  // namespace

void show_syntax(Context& ctx, int status, const std::string& why) {
  Console& console = ctx.console();
  console.clear_screen();
  for (const SyntaxLine& line : kSyntaxLines) {
    console.set_colour(line.colour, kBlack);
    console.write_line(line.text);
  }
  console.write("  You typed >");
  console.set_colour(kBlink + kBrown, kBlack);
  console.write(ctx.command_tail);
  console.set_colour(kGreen, kBlack);
  console.write("<");
  // A missing file, which describe_error() records without showing, does appear here.
  if (error_recorded(ctx)) {
    console.set_colour(kBlink + kRed, kBlack);
    console.write_line("         [Error #" + number_display_form(ctx.error.error_code) + " " +
                       ctx.error.error_text + "]");
    console.set_colour(kLightGrey, kBlack);
    show_error_file(ctx);
  }
  if (!why.empty()) {
    // With no error shown, the cursor still stands behind the "<"; after one, the line has already
    // ended. The column test starts a new line in the first case and avoids a blank row in the
    // second.
    if (console.col() != 1) console.line_end();
    console.set_colour(kLightGrey, kBlack);
    console.write_line(why);
  }
  if (ctx.run.summary != RunSummary::none) {
    if (console.col() != 1) console.line_end();
    console.set_colour(kLightGrey, kBlack);
    write_run_summary(ctx);
  }
  console.set_colour(kLightGrey, kBlack);
  end_program(status);
}

}  // namespace tl
