#include "screen/window.h"

#include <string>

namespace tl {

void draw_window(Context& ctx, int frame_colour, int text_colour, int back_colour, int top,
                 int left, int bottom, int right) {
  Console& console = ctx.console();
  console.set_colour(frame_colour, back_colour);
  const size_t n = right - left - 1 > 0 ? static_cast<size_t>(right - left - 1) : 0;

  console.locate(top, left);
  console.write("\xC9" + std::string(n, '\xCD') + "\xB8");
  console.line_end();

  const std::string middle = "\xBA" + std::string(n, ' ') + "\xB3";
  for (int row = top + 1; row <= bottom - 1; ++row) {
    console.locate(row, left);
    console.write(middle);
  }

  console.locate(bottom, left);
  console.write("\xD3" + std::string(n, '\xC4') + "\xD9");
  console.line_end();

  console.set_colour(text_colour, back_colour);
}

void prompt_box(Context& ctx) {
  draw_window(ctx, 4, 0, 3, 7, 5, 11, 35);
  ctx.console().locate(8, 7);
}

void draw_backdrop(Context& ctx) {
  struct Piece {
    const char* text;
    int colour;
  };
  static constexpr Piece kPattern[] = {
      {"    TARNLINK  ", 1}, {"TARNLINK  ", 9}, {" TARNLINK v3.4   ", 4},
      {"TARNLINK  ", 10},    {"TARNLINK  ", 6},
  };
  Console& console = ctx.console();
  for (int row = 2; row <= 23; ++row) {
    console.locate(row, 1);
    for (const Piece& piece : kPattern) {
      console.set_colour(piece.colour, 0);
      console.write(piece.text);
    }
    console.line_end();
  }
  console.set_colour(7, 0);
}

}  // namespace tl
