// Images of the graphics library: the layout documented in graphics.h,
// read and written byte by byte.
#include <algorithm>
#include <cstring>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/graphics_internal.h"

namespace pc {

namespace {

// Copies rectangles of screen pixels into a packed buffer and draws them back, combining them with
// what is already on the screen. An image is a four-byte header holding width and height, each
// less one and low byte first, then for each row four bit planes one after another. Sizing,
// checking, reading and drawing all rely on this one layout, so a change to it must reach them
// all.
constexpr unsigned long kImageLimit = 0x10000;  // 64 KiB: one 16-bit segment

unsigned long image_bytes(unsigned long width, unsigned long height) {
  return 4 + height * 4 * ((width + 7) / 8);
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void order(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

}  // namespace

unsigned imagesize(int left, int top, int right, int bottom) {
  order(left, right);
  order(top, bottom);
  unsigned long w = static_cast<unsigned long>(static_cast<long>(right) - left) + 1;
  unsigned long h = static_cast<unsigned long>(static_cast<long>(bottom) - top) + 1;
  // Bounding both sides first keeps the product within 32 bits: at most 4 + 65536 * 4 * 8192.
  if (w > kImageLimit || h > kImageLimit) return 0xFFFF;
  unsigned long n = image_bytes(w, h);
  // Real sizes are multiples of 4, so 0xFFFF can't be mistaken for one.
  return n >= kImageLimit ? 0xFFFF : static_cast<unsigned>(n);
}

bool image_fits(const void* bitmap, unsigned long size) {
  if (!bitmap || size < 4) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bitmap);
  // The header holds sizes less one; a 9 x 2 image needs 4 + 2 * 4 * 2 = 20 bytes.
  return image_bytes(get16(p) + 1ul, get16(p + 2) + 1ul) <= size;
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
  if (!bitmap) return;
  order(left, right);
  order(top, bottom);
  // A rectangle whose image could not exist (imagesize says 0xFFFF) is
  // not copied: the caller cannot have a buffer for it.
  if (imagesize(left, top, right, bottom) == 0xFFFF) return;
  int w = right - left + 1, h = bottom - top + 1;
  int bpr = (w + 7) / 8;
  uint8_t* out = static_cast<uint8_t*>(bitmap);
  put16(out, static_cast<unsigned>(w - 1));
  put16(out + 2, static_cast<unsigned>(h - 1));
  uint8_t* row = out + 4;
  for (int y = 0; y < h; ++y, row += 4 * bpr) {
    // Bits are only ORed in below, so the row must start at zero; this also clears the padding
    // bits.
    std::memset(row, 0, 4 * bpr);
    for (int x = 0; x < w; ++x) {
      uint8_t c = ega_pixel(machine.graphics.view.left + left + x, machine.graphics.view.top + top + y);
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // Colour bit p goes to plane p: colour 5 at x = 10 sets mask 0x20 in byte 1 of planes 0 and
      // 2.
      for (int p = 0; p < 4; ++p)
        if (c & (1 << p)) row[p * bpr + x / 8] |= bit;
    }
  }
}

// The buffer's length isn't known here: the header alone decides how much is read, so image_fits
// has to be asked beforehand.
void putimage(int left, int top, const void* bitmap, int op) {
  if (!bitmap || op < COPY_PUT || op > NOT_PUT) return;
  const uint8_t* in = static_cast<const uint8_t*>(bitmap);
  int w = get16(in) + 1, h = get16(in + 2) + 1;
  int bpr = (w + 7) / 8;
  const uint8_t* row = in + 4;
  for (int y = 0; y < h; ++y, row += 4 * bpr) {
    int sy = machine.graphics.view.top + top + y;
    // Rows only move down, so none after this one can be on the screen.
    if (sy >= kEgaHeight) break;
    for (int x = 0; x < w; ++x) {
      int sx = machine.graphics.view.left + left + x;
      if (!visible(sx, sy)) continue;
      int bit = 7 - (x & 7);
      uint8_t src = 0;
      for (int p = 0; p < 4; ++p) src |= ((row[p * bpr + x / 8] >> bit) & 1) << p;
      uint8_t dst = ega_pixel(sx, sy), c;
      switch (op) {
        case XOR_PUT: c = dst ^ src; break;
        case OR_PUT: c = dst | src; break;
        case AND_PUT: c = dst & src; break;
        // The mask keeps the inverted colour within four bits: 5 becomes 10.
        case NOT_PUT: c = static_cast<uint8_t>(~src & 15); break;
        default: c = src; break;
      }
      ega_set_pixel(sx, sy, c);
    }
  }
}

}  // namespace pc
