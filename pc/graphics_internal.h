// Shared state of the graphics library's files (graphics.cpp,
// graphics_text.cpp, graphics_image.cpp).
#ifndef QUORBIT_PC_GRAPHICS_INTERNAL_H
#define QUORBIT_PC_GRAPHICS_INTERNAL_H

#include <cstdint>

#include "pc/graphics.h"

namespace pc {

struct GraphState {
  int result = grOk;
  bool initialised = false;
  uint8_t text_mode = 3;  // the video mode initgraph found, for closegraph
  viewporttype view{0, 0, 639, 349, 1};
  int x = 0, y = 0;  // current position, viewport coordinates
  int color = 15;
  int bkcolor = 0;
  linesettingstype line{SOLID_LINE, 0xFFFF, NORM_WIDTH};
  fillsettingstype fill{SOLID_FILL, 15};
  uint8_t user_fill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int write_mode = 0;
  textsettingstype text{DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
  // setusercharsize: multx, divx, multy, divy of character size 0.
  int user_size[4] = {1, 1, 1, 1};
};
extern GraphState g;

void set_result(int code);
// True when a screen pixel may be drawn: on the screen and, with clipping
// on, inside the viewport.
bool visible(int sx, int sy);
// A pixel at viewport coordinates in a colour (exclusive-or with what is
// there when xor_mode), if visible.
void plot(int x, int y, int color, bool xor_mode);
// A pixel at viewport coordinates in the fill style, if visible.
void fill_pixel(int x, int y);
void fill_span(int x1, int x2, int y);
// The line in the colour, solid and thin whatever the line style (text).
void thin_line(int x1, int y1, int x2, int y2);

}  // namespace pc

#endif  // QUORBIT_PC_GRAPHICS_INTERNAL_H
