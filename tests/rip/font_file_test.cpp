// QUORIP.FNT as built into the door directory: its size, and glyphs whose
// shapes are known in every font, so that code page 437 order, the five
// fonts' offsets and their widths are all right.
#include <gtest/gtest.h>

#include "rip_fixture.h"

namespace {

using riptest::font_file;
using riptest::glyph_bit;
using riptest::kFonts;

TEST(QuoripFnt, HoldsTheHeaderAndTheFiveFonts) {
  EXPECT_EQ(font_file().size(), static_cast<size_t>(kRipFontHeaderSize + kRipFontBytes));
}

// Pixels set in glyph ch of font `size`, within the rectangle.
int bits_in(int size, unsigned char ch, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += glyph_bit(size, ch, x, y);
  return n;
}

TEST(QuoripFnt, BlockAndLineGlyphsSitWhereCodePage437PutsThem) {
  ASSERT_EQ(font_file().size(), static_cast<size_t>(kRipFontHeaderSize + kRipFontBytes));
  for (int size = 0; size < 5; ++size) {
    SCOPED_TRACE(size);
    int w = kFonts[size].width, h = kFonts[size].height;
    int all = w * h;
    EXPECT_EQ(bits_in(size, ' ', 0, 0, w - 1, h - 1), 0);
    EXPECT_EQ(bits_in(size, 0, 0, 0, w - 1, h - 1), 0);
    EXPECT_EQ(bits_in(size, 0xDB, 0, 0, w - 1, h - 1), all);  // full block
    EXPECT_EQ(bits_in(size, 0xDF, 0, 0, w - 1, h / 2 - 1), w * (h / 2));  // upper half
    EXPECT_EQ(bits_in(size, 0xDF, 0, h / 2, w - 1, h - 1), 0);
    EXPECT_EQ(bits_in(size, 0xDC, 0, 0, w - 1, h / 2 - 1), 0);  // lower half
    EXPECT_GT(bits_in(size, 0xDD, 0, 0, 1, h - 1), 0);  // left half
    EXPECT_EQ(bits_in(size, 0xDD, w - 2, 0, w - 1, h - 1), 0);
    EXPECT_EQ(bits_in(size, 0xDE, 0, 0, 1, h - 1), 0);  // right half
    // Light box lines: the vertical one runs through every row, the
    // horizontal one through every column, so that they meet their
    // neighbours.
    for (int y = 0; y < h; ++y) EXPECT_GT(bits_in(size, 0xB3, 0, y, w - 1, y), 0) << "row " << y;
    for (int x = 0; x < w; ++x) EXPECT_GT(bits_in(size, 0xC4, x, 0, x, h - 1), 0) << "column " << x;
    // Letters and the smiley are drawn, and differ.
    EXPECT_GT(bits_in(size, 'A', 0, 0, w - 1, h - 1), 0);
    EXPECT_GT(bits_in(size, 0x01, 0, 0, w - 1, h - 1), 0);
    EXPECT_NE(bits_in(size, 'A', 0, 0, w - 1, h - 1), bits_in(size, 'B', 0, 0, w - 1, h - 1));
  }
}

TEST(QuoripFnt, NarrowFontsLeaveBitZeroClearAndTheWideOneDoublesTheNarrowOne) {
  const uint8_t* fonts = font_file().data() + kRipFontHeaderSize;
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(fonts[2048 + i] & 1, 0) << "7x8 byte " << i;
  for (int i = 0; i < 3584; ++i) ASSERT_EQ(fonts[7680 + i] & 1, 0) << "7x14 byte " << i;
  for (int ch = 0; ch < 256; ++ch)
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(glyph_bit(4, static_cast<unsigned char>(ch), x, y), glyph_bit(2, static_cast<unsigned char>(ch), x / 2, y))
            << "glyph " << ch << " pixel " << x << ", " << y;
}

}  // namespace
