// The bitmap fonts of the virtual PC (generated from the console fonts).
#include "pc/font_data.h"
#include "pc/graphics_hw.h"

namespace pc {

const uint8_t* font8x8_cp437() { return fontdata::kFont8x8; }
const uint8_t* font8x16_cp437() { return fontdata::kFont8x16; }

}  // namespace pc
