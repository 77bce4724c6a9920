// Shared state of the graphics library's files (graphics.cpp,
// graphics_text.cpp, graphics_image.cpp).
#ifndef QUORBIT_PC_GRAPHICS_INTERNAL_H
#define QUORBIT_PC_GRAPHICS_INTERNAL_H

#include <cstdint>

#include "pc/graphics.h"
#include "pc/state.h"

namespace pc {

void set_result(int code);
// True when a screen pixel may be drawn: on the screen and, with clipping
// on, inside the viewport.
bool visible(int sx, int sy);
// A pixel at viewport coordinates in a colour, if visible.
void plot(int x, int y, int color);
// A pixel at viewport coordinates in the fill style, if visible.
void fill_pixel(int x, int y);
void fill_span(int x1, int x2, int y);
// The line in the colour, solid and thin whatever the line style (text).
void thin_line(int x1, int y1, int x2, int y2);

}  // namespace pc

#endif  // QUORBIT_PC_GRAPHICS_INTERNAL_H
