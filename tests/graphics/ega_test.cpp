// The EGA card as a program programs it: registers through the ports,
// planes through A000:0000.
#include <gtest/gtest.h>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

void seq(uint8_t index, uint8_t value) {
  pc::outportb(0x3C4, index);
  pc::outportb(0x3C5, value);
}
void gc(uint8_t index, uint8_t value) {
  pc::outportb(0x3CE, index);
  pc::outportb(0x3CF, value);
}
uint8_t peek_a000(uint16_t off) { return pc::peekb(0xA000, off); }
void poke_a000(uint16_t off, uint8_t v) { pc::pokeb(0xA000, off, v); }

class Ega : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    int d = pc::EGA, m = pc::EGAHI;
    pc::initgraph(&d, &m, "");
    ASSERT_EQ(pc::graphresult(), pc::grOk);
  }
  // The eight colours of display byte `off` (pixels 8*col .. 8*col+7 of
  // its row).
  std::string colors(uint16_t off) {
    std::string s;
    for (int i = 0; i < 8; ++i)
      s += "0123456789ABCDEF"[pc::ega_pixel((off % 80) * 8 + i, off / 80)];
    return s;
  }
};

TEST_F(Ega, WriteModeZeroGoesThroughMapMaskAndBitMask) {
  seq(2, 0x05);  // planes 0 and 2: colour 5
  poke_a000(0, 0xF0);
  EXPECT_EQ(colors(0), "55550000");
  // The bit mask keeps the unmasked pixels from the latches, which a read
  // loads: the right half stays as it was while the left half changes.
  seq(2, 0x0F);
  gc(8, 0x0F);
  (void)peek_a000(0);
  poke_a000(0, 0xFF);
  EXPECT_EQ(colors(0), "5555FFFF");
  gc(8, 0xFF);
}

TEST_F(Ega, SetResetRotateAndFunctionSelect) {
  struct Case {
    const char* name;
    uint8_t before;       // colour of all pixels first
    uint8_t enable_sr, sr, rotate_func, value;
    const char* after;
  } cases[] = {
      {"set/reset on all planes ignores the data", 0, 0x0F, 0x0C, 0x00, 0x0F, "CCCCCCCC"},
      {"rotate right by 4", 0, 0x00, 0x00, 0x04, 0x0F, "FFFF0000"},
      {"AND with the latches", 0x0F, 0x00, 0x00, 0x08, 0xAA, "F0F0F0F0"},
      {"OR with the latches", 0x01, 0x0F, 0x02, 0x10, 0x00, "33333333"},
      {"XOR with the latches", 0x0F, 0x0F, 0x05, 0x18, 0x00, "AAAAAAAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int x = 0; x < 8; ++x) pc::ega_set_pixel(x, 0, c.before);
    gc(1, c.enable_sr);
    gc(0, c.sr);
    gc(3, c.rotate_func);
    (void)peek_a000(0);
    poke_a000(0, c.value);
    EXPECT_EQ(colors(0), c.after);
    gc(1, 0);
    gc(3, 0);
  }
}

TEST_F(Ega, WriteModeTwoPaintsTheColourThroughTheBitMask) {
  for (int x = 0; x < 8; ++x) pc::ega_set_pixel(x, 0, 7);
  gc(5, 2);
  gc(8, 0x3C);
  (void)peek_a000(0);
  poke_a000(0, 0x0E);
  EXPECT_EQ(colors(0), "77EEEE77");
  gc(5, 0);
  gc(8, 0xFF);
}

TEST_F(Ega, WriteModeOneCopiesAllPlanesThroughTheLatches) {
  // The whole-byte scroll: one read loads the latches of a source byte,
  // one write stores all four planes elsewhere.
  const char* src = "0123ABCD";
  for (int x = 0; x < 8; ++x)
    pc::ega_set_pixel(8 * 5 + x, 14, static_cast<uint8_t>(std::string("0123456789ABCDEF").find(src[x])));
  gc(5, 1);
  gc(8, 0x0F);  // ignored in write mode 1
  (void)peek_a000(14 * 80 + 5);
  poke_a000(0 * 80 + 5, 0x00);  // the value written does not matter
  gc(5, 0);
  gc(8, 0xFF);
  EXPECT_EQ(colors(5), "0123ABCD");
}

TEST_F(Ega, ReadModesSelectAPlaneOrCompareColours) {
  const char* row = "05A5F505";
  for (int x = 0; x < 8; ++x)
    pc::ega_set_pixel(x, 3, static_cast<uint8_t>(std::string("0123456789ABCDEF").find(row[x])));
  uint16_t off = 3 * 80;
  struct Case {
    uint8_t mode, map, compare, dont_care, expect;
  } cases[] = {
      {0x00, 0, 0, 0x0F, 0x5D},  // plane 0: the 5s and the F
      {0x00, 1, 0, 0x0F, 0x28},  // plane 1: A and F
      {0x00, 3, 0, 0x0F, 0x28},  // plane 3: A and F
      {0x08, 0, 0x05, 0x0F, 0x55},  // colour 5 exactly
      {0x08, 0, 0x05, 0x05, 0x5D},  // planes 0 and 2 only: 5 and F
      {0x08, 0, 0x00, 0x00, 0xFF},  // nothing cared about: all match
  };
  for (const Case& c : cases) {
    gc(5, c.mode);
    gc(4, c.map);
    gc(2, c.compare);
    gc(7, c.dont_care);
    EXPECT_EQ(peek_a000(off), c.expect) << int(c.mode) << "/" << int(c.map) << "/" << int(c.dont_care);
  }
  gc(5, 0);
  gc(4, 0);
  gc(7, 0x0F);
}

TEST_F(Ega, GlyphPainterSequenceKeepsNeighbourPixels) {
  // A 7-pixel cell at x 7-13 spans two display bytes. The painter clears
  // the cell, then sets the glyph's pixels through the foreground's planes
  // and the other pixels through the background's, the bit mask limiting
  // every write to the cell's pixels.
  for (int x = 0; x < 16; ++x) pc::ega_set_pixel(x, 0, 9);
  const uint8_t glyph = 0xA8;  // bits 7, 5, 3: cell pixels 0, 2, 4
  const uint8_t fg = 14, bg = 2;
  auto paint = [&](uint16_t off, uint8_t cell, uint8_t bits) {
    const uint8_t steps[3][2] = {{0x0F, cell},
                                 {fg, static_cast<uint8_t>(cell & bits)},
                                 {bg, static_cast<uint8_t>(cell & ~bits)}};
    for (int i = 0; i < 3; ++i) {
      seq(2, steps[i][0]);
      gc(8, steps[i][1]);
      (void)peek_a000(off);
      poke_a000(off, i == 0 ? 0x00 : 0xFF);
    }
  };
  paint(0, 0x01, static_cast<uint8_t>(glyph >> 7));
  paint(1, 0xFC, static_cast<uint8_t>(glyph << 1));
  gc(8, 0xFF);
  seq(2, 0x0F);
  EXPECT_EQ(colors(0), "9999999E");
  EXPECT_EQ(colors(1), "2E2E2299");
}

TEST_F(Ega, PartialBytesCopyPlaneByPlane) {
  // The 7-pixel fonts scroll their edge bytes bit by bit: read one plane
  // (read map select), write it back through that plane only under the
  // window's bits.
  const char* src = "12345678";
  const char* dst = "CCCCCCCC";
  for (int x = 0; x < 8; ++x) {
    pc::ega_set_pixel(x, 8, static_cast<uint8_t>(src[x] - '0'));
    pc::ega_set_pixel(x, 0, static_cast<uint8_t>(std::string("0123456789ABCDEF").find(dst[x])));
  }
  gc(8, 0x0F);  // the window covers pixels 4-7 of the byte
  for (int p = 0; p < 4; ++p) {
    gc(4, static_cast<uint8_t>(p));
    uint8_t v = peek_a000(8 * 80);
    seq(2, static_cast<uint8_t>(1 << p));
    (void)peek_a000(0);
    poke_a000(0, v);
  }
  gc(4, 0);
  gc(8, 0xFF);
  seq(2, 0x0F);
  EXPECT_EQ(colors(0), "CCCC5678");
}

TEST_F(Ega, FillSetsTheRectangleCutToTheScreenAndNothingElse) {
  struct Case {
    int x0, y0, x1, y1;
  } cases[] = {
      {3, 5, 12, 9},        // edges inside display bytes
      {8, 0, 15, 0},        // one whole byte
      {5, 2, 6, 2},         // two pixels of one byte
      {0, 0, 639, 349},     // the screen
      {636, 340, 700, 400}, // cut at the right and the bottom
      {-5, -5, 2, 2},       // cut at the left and the top
      {10, 10, 5, 5},       // empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1);
    for (int y = 0; y < pc::kEgaHeight; ++y)
      for (int x = 0; x < pc::kEgaWidth; ++x) pc::ega_set_pixel(x, y, static_cast<uint8_t>((x + y) & 15));
    pc::ega_fill(c.x0, c.y0, c.x1, c.y1, 9);
    int wrong = 0;
    for (int y = 0; y < pc::kEgaHeight; ++y)
      for (int x = 0; x < pc::kEgaWidth; ++x) {
        bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        wrong += pc::ega_pixel(x, y) != (inside ? 9 : (x + y) & 15);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Ega, PaletteThroughTheAttributeController) {
  pc::inportb(0x3DA);  // flip-flop to "index"
  pc::outportb(0x3C0, 3);
  pc::outportb(0x3C0, 0x3F);
  pc::outportb(0x3C0, 0x20);
  EXPECT_EQ(pc::ega_palette(3), 0x3F);
  // Whatever the flip-flop's state, reading 3DAh makes the next write an
  // index again.
  pc::outportb(0x3C0, 5);
  pc::inportb(0x3DA);
  pc::outportb(0x3C0, 4);
  pc::outportb(0x3C0, 0x11);
  EXPECT_EQ(pc::ega_palette(4), 0x11);
  EXPECT_EQ(pc::ega_rgb(0x3F), 0xFFFFFFu);
  EXPECT_EQ(pc::ega_rgb(20), 0xAA5500u);  // brown: red + secondary green
  EXPECT_EQ(pc::ega_rgb(0x39), 0x5555FFu);
}

}  // namespace
