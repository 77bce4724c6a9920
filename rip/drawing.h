// The RIPscrip emulator's drawing state: what the RIP commands last set
// (colours, styles, stroked font, the graphics window, the palette to
// reset to), the one-image clipboard and the button style. The graphics
// library holds the same settings for drawing; operations that change the
// library's settings for their own drawing put them back from here. The
// emulator owns one; everyone else sees it read-only.
#ifndef QUORBIT_RIP_DRAWING_H
#define QUORBIT_RIP_DRAWING_H

#include <cassert>
#include <cstdint>

#include "pc/graphics.h"
#include "rip/block.h"

struct RipDrawing {
  int back_color = 0;
  int draw_color = 7;
  int font = 0;
  int char_size = 1;
  int text_direction = 0;
  int line_style = 0;
  int line_thickness = 1;
  unsigned user_pattern = 0;
  int fill_pattern = 1;
  int fill_color = 15;

  // The RIPscrip viewport in screen pixels, and the library's position
  // inside it while the text window is the active viewport.
  int gw_left = 0, gw_top = 0, gw_right = 639, gw_bottom = 349;
  int saved_pos_x = 0, saved_pos_y = 0;

  // Kept by RIP_BEGIN_TEXT for RIP_END_TEXT.
  int saved_gw[4] = {0, 0, 639, 349};
  int saved_region_x = 0, saved_region_y = 0;
  int region_line = 0;

  int16_t button_style[14] = {};
  pc::palettetype saved_palette = {};

  // One image of the library's format, or none (size 0).
  unsigned clipboard_size = 0;
  Block<unsigned char> clipboard;

  // What a fresh emulator and RIP_RESET_WINDOWS start from.
  void Defaults();
  // The graphics window, with the position at its corner.
  void SetWindow(int left, int top, int right, int bottom);
  // A copy of size bytes of image (which may be the clipboard's own); no
  // image when memory is short.
  void PutClipboard(unsigned size, const void* image);
  void DropClipboard() {
    clipboard.reset();
    clipboard_size = 0;
  }
  const void* clipboard_image() const { return clipboard.get(); }

  void AssertValid() const { assert((clipboard != nullptr) == (clipboard_size != 0)); }
};

#endif  // QUORBIT_RIP_DRAWING_H
