// What the local screen looks like as pixels, for the window and for
// snapshots: the graphics screen through its palette, or the text screen
// drawn with the 8 x 16 font.
#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

namespace {

// The 16 colours of the text attribute byte.
constexpr uint32_t kTextColors[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

void render_screen(uint32_t* out, int* width, int* height) {
  if (graphics_active()) {
    uint32_t rgb[16];
    for (int i = 0; i < 16; ++i) rgb[i] = ega_rgb(ega_palette(i));
    for (int y = 0; y < kEgaHeight; ++y)
      for (int x = 0; x < kEgaWidth; ++x) out[y * kEgaWidth + x] = rgb[ega_pixel(x, y)];
    *width = kEgaWidth;
    *height = kEgaHeight;
    return;
  }
  const uint8_t* cells = text_memory();
  const uint8_t* font = font8x16_cp437();
  constexpr int kW = 640;
  int cursor_r = cursor_visible() ? cursor_row() : -1, cursor_c = cursor_column();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = cells[(r * 80 + c) * 2], attr = cells[(r * 80 + c) * 2 + 1];
      // Bit 7 is blink, not a bright background; the snapshot shows the
      // character as it is between blinks.
      uint32_t fg = kTextColors[attr & 15], bg = kTextColors[(attr >> 4) & 7];
      const uint8_t* glyph = font + ch * 16;
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = glyph[y];
        if (r == cursor_r && c == cursor_c && y >= 14) bits = 0xFF;
        uint32_t* row = out + (r * 16 + y) * kW + c * 8;
        for (int x = 0; x < 8; ++x) row[x] = (bits >> (7 - x)) & 1 ? fg : bg;
      }
    }
  *width = kW;
  *height = 400;
}

}  // namespace pc
