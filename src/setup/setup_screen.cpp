/*
 * Runs the setup screen as a loop: settle and paint the options, wait for one key, apply it to
 * ctx.setup, and let that key's result decide how much is repainted. Key handlers may leave a
 * value empty or out of range, because the next painting corrects it before it is shown. The loop
 * has no exit of its own; it ends through exit_screen, reached by S after the files are written,
 * or by A and Esc directly.
 */
#include "setup/setup_screen.h"

#include <string>

#include "core/error_trap.h"
#include "core/exit_screen.h"
#include "platform/program_end.h"
#include "screen/read_field.h"
#include "screen/wait.h"
#include "screen/window.h"
#include "setup/conference_list.h"
#include "setup/paths_file.h"
#include "setup/setup_file.h"
#include "setup/setup_option_texts.h"
#include "text/numbers.h"

namespace tl {

namespace {

constexpr const char* kDefaultForwardText = "This message was from";
// The right edge of the "Enter New data" box for the long texts (tags, the
// forward line).
constexpr int kWideBox = 75;

// A tag is shown in 42 columns; the glyph 0xAF says that more of it is hidden.
void write_tag_value(Console& console, const std::string& tag) {
  // Labels are 15 characters from column 12, so values start at column 27. 42 bytes end at column
  // 68 and the glyph takes 69, just inside the window's edge at 70.
  console.write(tag.substr(0, 42));
  if (tag.size() > 42) console.write_line("\xAF");
}

void write_option_row(Console& console, int row, const std::string& label,
                      const std::string& value) {
  console.locate(row, 12);
  console.write(label);
  console.write_line(value);
}

// Settles the values the screen corrects or fills in before it shows them.
void settle_shown_values(Context& ctx) {
  ConversionSetup& setup = ctx.setup;
  // Key 9 only counts up and relies on this line to wrap the value.
  if (setup.private_mode > kPrivateBothWays) setup.private_mode = kPrivateKept;
  // An empty node id takes the last one used, then becomes the last one itself. So clearing
  // "MYBBS" with an empty answer brings "MYBBS" back at the next draw; the node tag works the same
  // way.
  if (setup.node_id.empty()) setup.node_id = ctx.paths.last_node_id;
  ctx.paths.last_node_id = setup.node_id;
  if (setup.node_tag.empty()) setup.node_tag = ctx.paths.last_node_tag;
  ctx.paths.last_node_tag = setup.node_tag;
  if (setup.forward_text.empty()) setup.forward_text = kDefaultForwardText;
  // An empty or wordy answer for the size reads as 0 and so ends up here as 999; 10 is the
  // smallest size kept.
  if (setup.max_size < 10) setup.max_size = 999;
}

// The setup window with every option row.
void draw_setup_window(Context& ctx) {
  // Must come before the rows are written, since they print the fields as they stand.
  settle_shown_values(ctx);
  const ConversionSetup& setup = ctx.setup;
  Console& console = ctx.console();

  draw_window(console, {.frame = kBlack, .text = kLightGrey, .back = kRed}, {6, 10, 20, 70});
  console.set_colour(kBlack, kRed);
  console.locate(6, 25);
  console.write_line("Host=Remote BBS  Node=Your BBS");
  console.locate(20, 25);
  console.write_line("S)ave A)bort C)onversion setup");

  console.set_colour(kLightGrey, kRed);
  console.locate(7, 12);
  console.write("1) Host Tag   :");
  write_tag_value(console, setup.host_tag);
  write_option_row(console, 8, "2) Host SYSOP :", setup.host_sysop);
  write_option_row(console, 9, "3) Door type  :", door_type_text(setup.door_type));
  write_option_row(console, 10, "4) Node ID    :", setup.node_id);
  write_option_row(console, 11, "5) Node SYSOP :", setup.node_sysop);
  console.locate(12, 12);
  console.write("6) Node Tag   :");
  write_tag_value(console, setup.node_tag);
  // The row appears for the two hostile door types alone, though key 7 edits the text under any
  // type. The cut at 43 bytes leaves room for " [Name]" after a text of up to 36; the default
  // takes 21 + 7 = 28.
  if (setup.door_type == kDoorHostile || setup.door_type == kDoorHostileNetwork) {
    write_option_row(console, 13,
                     "7) Forward    :", (setup.forward_text + " [Name]").substr(0, 43));
  }
  write_option_row(console, 14,
                   "8) Status save:", status_save_text(setup.status_save, setup.status_conference));
  write_option_row(console, 15, "9) Private    :", private_mode_text(setup.private_mode));
  write_option_row(console, 16, "0) Max size   :", number_display_form(setup.max_size) + " blocks");
  write_option_row(console, 17, "F)ido setup   :", fido_setup_text(setup.fido_setup));
  write_option_row(console, 18, "D)upe Checking:",
                   dupe_checking_text(setup.dupe_checking, setup.dupe_conference));
  write_option_row(console, 19, "W)indows      :", windows_text(setup.windows));
}

// Asks for a conference number in the prompt box; the number read from the answer.
int64_t ask_conference(Context& ctx, int64_t current, const std::string& question) {
  Console& console = ctx.console();
  prompt_box(ctx.console());
  console.locate(8, 7);
  console.write_line(ctx.setup.node_id + " conf#" + number_display_form(current));
  console.locate(9, 7);
  console.write_line(question);
  console.locate(10, 7);
  std::string answer;
  read_field(ctx.platform, answer, LetterCase::as_typed);
  // The current number is only shown, not kept as a default: an answer without digits gives 0.
  return read_number(answer);
}

// Steps a numeric option to its next value; past last it starts again at 0.
void step_option(int64_t& value, int64_t last) {
  ++value;
  // With last = 3 the values run 0, 1, 2, 3, 0. A loaded value already beyond last also goes to 0
  // at the first step.
  if (value > last) value = 0;
}

[[noreturn]] void save_and_leave(Context& ctx) {
  // The setup goes out before the paths file, and a failure of the latter only sets the end
  // status: the removal and the exit still follow.
  save_setup(ctx, ctx.door_id);
  clear_error(ctx);
  // The old paths file stays, so the node id and tag of this setup were not kept.
  if (write_paths_file(ctx) != kNoError) ctx.end_status = kStatusFailed;
  // A setup loaded from its file left no control file behind: 53, silent.
  check(ctx, ctx.platform.files.remove("CONTROL.DAT"));
  exit_screen(ctx);
}

bool is_letter_key(const std::string& key, char capital) {
  // The size test comes first so that an empty or longer key matches nothing. For 'F' (70) the
  // second test accepts 70 + 32 = 102, 'f'.
  return key.size() == 1 && (key[0] == capital || key[0] == capital + ('a' - 'A'));
}

// The text box starts at column 1, left of the setup window's column 10, so repainting the window
// alone would not cover it; full repaints the backdrop as well.
enum class NextDraw { full, window };

// Carries out one key of the setup screen; says how the screen is drawn next.
NextDraw act_on_setup_key(Context& ctx, const std::string& key) {
  ConversionSetup& setup = ctx.setup;
  if (key == "1") {
    setup.host_tag = edit_text_option(ctx, setup.host_tag, LetterCase::as_typed, kWideBox);
  } else if (key == "2") {
    setup.host_sysop = edit_text_option(ctx, setup.host_sysop, LetterCase::capitals, 32);
  } else if (key == "3") {
    step_option(setup.door_type, kDoorHostileNetwork);
    return NextDraw::window;
  } else if (key == "4") {
    setup.node_id = edit_text_option(ctx, setup.node_id, LetterCase::capitals, 20);
  } else if (key == "5") {
    setup.node_sysop = edit_text_option(ctx, setup.node_sysop, LetterCase::capitals, 32);
  } else if (key == "6") {
    setup.node_tag = edit_text_option(ctx, setup.node_tag, LetterCase::as_typed, kWideBox);
  } else if (key == "7") {
    setup.forward_text = edit_text_option(ctx, setup.forward_text, LetterCase::as_typed, kWideBox);
  } else if (key == "8") {
    step_option(setup.status_save, kStatusMessageOn);
    // Asked only when the step lands on this value; stepping on to another leaves the stored
    // conference number as it was.
    if (setup.status_save == kStatusMessageOn) {
      setup.status_conference =
          ask_conference(ctx, setup.status_conference, "conf# to save status in");
    }
    return NextDraw::window;
  } else if (key == "9") {
    ++setup.private_mode;  // the redraw turns 4 into 0
    return NextDraw::window;
  } else if (key == "0") {
    // The answer is read leniently: "1 200" gives 1200, and "abc" gives 0, which the redraw turns
    // into 999.
    setup.max_size = read_number(
        edit_text_option(ctx, number_text_form(setup.max_size), LetterCase::as_typed, 19));
  } else if (is_letter_key(key, 'F')) {
    step_option(setup.fido_setup, kFidoBoth);
    return NextDraw::window;
  } else if (is_letter_key(key, 'D')) {
    step_option(setup.dupe_checking, kDupesSaveInboundOnly);
    // This is not the last value of the cycle, so the question comes in passing, before
    // kDupesSaveInboundOnly is reached.
    if (setup.dupe_checking == kDupesSaveInbound) {
      setup.dupe_conference = ask_conference(ctx, setup.dupe_conference, "conf# to save dupes in");
    }
    return NextDraw::window;
  } else if (is_letter_key(key, 'C')) {
    ctx.console().set_colour(kLightGrey, kBlack);
    edit_conference_list(ctx);
  } else if (is_letter_key(key, 'W')) {
    step_option(setup.windows, kWindowOff);
    return NextDraw::window;
  } else if (is_letter_key(key, 'A') || key == "\x1b") {
    // Skips save_setup, the paths file and the removal of CONTROL.DAT, all of which belong to S.
    exit_screen(ctx);
  } else if (is_letter_key(key, 'S')) {
    save_and_leave(ctx);
  } else {
    return NextDraw::window;
  }
  return NextDraw::full;
}

}  // namespace

void edit_setup(Context& ctx, bool full_draw) {
  for (;;) {
    // The caller's full_draw counts for the first pass only; after that each key decides.
    if (full_draw) draw_backdrop(ctx.console());
    draw_setup_window(ctx);
    full_draw = act_on_setup_key(ctx, wait_key(ctx.platform)) == NextDraw::full;
  }
}

std::string edit_text_option(Context& ctx, const std::string& value, LetterCase letters,
                             int box_right) {
  Console& console = ctx.console();
  draw_window(console, {.frame = kBrown, .text = kBlack, .back = kCyan}, {8, 1, 12, box_right});
  console.locate(10, 2);
  console.write_line(value);
  console.locate(9, 2);
  console.write_line("Enter New data");
  console.locate(11, 2);
  // Starts empty rather than with the old value, which is only displayed above the input row. An
  // empty answer therefore replaces the option with empty text.
  std::string typed;
  read_field(ctx.platform, typed, letters);
  return typed;
}

}  // namespace tl
