// The bitmap fonts of the virtual PC (generated from the console fonts).
#include "pc/font_data.h"
#include "pc/graphics_hw.h"

namespace pc {

const uint8_t* font8x8_cp437() { return fontdata::kFont8x8; }
const uint8_t* font8x16_cp437() { return fontdata::kFont8x16; }

int cp437_from_unicode(uint32_t code_point) {
  if (code_point == 0) return -1;
  for (int i = 1; i < 256; ++i)
    if (fontdata::kCp437Unicode[i] == code_point) return i;
  return -1;
}

}  // namespace pc
