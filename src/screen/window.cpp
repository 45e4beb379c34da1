/*
 * Paints framed windows, the small prompt box and the coloured backdrop row by row on the console.
 * prompt_box builds on draw_window, and each function leaves its last colours in force for
 * whatever is written next.
 */
#include "screen/window.h"

#include <string>

namespace tl {

void draw_window(Console& console, WindowColours colours, Box box) {
  console.set_colour(colours.frame, colours.back);
  // Counts the columns strictly between the borders: left 5 and right 35 give 29. A box with no
  // room inside gets 0, because a negative difference cast to size_t would ask for an enormous
  // string.
  const size_t n = box.right - box.left - 1 > 0 ? static_cast<size_t>(box.right - box.left - 1) : 0;

  console.locate(box.top, box.left);
  console.write("\xC9" + std::string(n, '\xCD') + "\xB8");
  console.line_end();

  const std::string middle = "\xBA" + std::string(n, ' ') + "\xB3";
  for (int row = box.top + 1; row <= box.bottom - 1; ++row) {
    console.locate(row, box.left);
    console.write(middle);
  }

  console.locate(box.bottom, box.left);
  console.write("\xD3" + std::string(n, '\xC4') + "\xD9");
  console.line_end();

  console.set_colour(colours.text, colours.back);
}

void prompt_box(Console& console) {
  draw_window(console, {.frame = kRed, .text = kBlack, .back = kCyan}, {7, 5, 11, 35});
  // draw_window leaves the cursor below the frame, so it has to be moved back inside.
  console.locate(8, 7);
}

void draw_backdrop(Console& console) {
  struct Piece {
    const char* text;
    int colour;
  };
  static constexpr Piece kPattern[] = {
      {"    TARNLINK  ", kBlue},   {"TARNLINK  ", kLightBlue}, {" TARNLINK v3.4   ", kRed},
      {"TARNLINK  ", kLightGreen}, {"TARNLINK  ", kBrown},
  };
  for (int row = 2; row <= 23; ++row) {
    console.locate(row, 1);
    for (const Piece& piece : kPattern) {
      console.set_colour(piece.colour, kBlack);
      console.write(piece.text);
    }
    console.line_end();
  }
  // Without this, text written later would inherit brown from the last piece.
  console.set_colour(kLightGrey, kBlack);
}

}  // namespace tl
