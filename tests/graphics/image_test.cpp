// Images: the byte layout icon files are stored in, the size limit and
// the five put modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"

namespace {

class Image : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    int d = pc::EGA, m = pc::EGAHI;
    pc::initgraph(&d, &m, "");
  }
  static void paint_row(int x, int y, const char* colors) {
    for (int i = 0; colors[i]; ++i)
      pc::ega_set_pixel(x + i, y, static_cast<uint8_t>(std::string("0123456789ABCDEF").find(colors[i])));
  }
  static std::string row(int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += "0123456789ABCDEF"[pc::ega_pixel(x, y)];
    return s;
  }
};

TEST_F(Image, LayoutIsHeaderThenFourPlaneStripsPerRow) {
  // Nine pixels wide: two bytes a strip, the last with one used bit.
  paint_row(3, 7, "123456789");
  paint_row(3, 8, "F0000000F");
  EXPECT_EQ(pc::imagesize(3, 7, 11, 8), 4u + 2 * 4 * 2);
  std::vector<uint8_t> img(pc::imagesize(3, 7, 11, 8), 0xEE);
  pc::getimage(3, 7, 11, 8, img.data());
  const std::vector<uint8_t> expect = {
      8, 0, 1, 0,
      // row 0: colours 1..9. plane 0 (bit 1): 1,3,5,7,9
      0xAA, 0x80,
      // plane 1 (bit 2): 2,3,6,7
      0x66, 0x00,
      // plane 2 (bit 4): 4,5,6,7
      0x1E, 0x00,
      // plane 3 (bit 8): 8,9
      0x01, 0x80,
      // row 1: F at both ends, every plane
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
  };
  EXPECT_EQ(img, expect);
}

TEST_F(Image, SizeLimitAtSixtyFourKilobytes) {
  // The whole screen does not fit a 16-bit image; half of it does.
  EXPECT_EQ(pc::imagesize(0, 0, 639, 349), 0xFFFFu);
  EXPECT_EQ(pc::imagesize(0, 0, 639, 174), 4u + 175 * 4 * 80);
  // 204 rows of 80 bytes a plane make 65284 bytes; 205 rows pass 64 KiB.
  EXPECT_EQ(pc::imagesize(0, 0, 639, 203), 65284u);
  EXPECT_EQ(pc::imagesize(0, 0, 639, 204), 0xFFFFu);
  EXPECT_EQ(pc::imagesize(639, 349, 0, 0), 0xFFFFu);
  EXPECT_EQ(pc::imagesize(-2000000000, 0, 2000000000, 0), 0xFFFFu);
  // getimage of such a rectangle leaves the buffer alone.
  std::vector<uint8_t> buf(16, 0x5A);
  pc::getimage(0, 0, 639, 349, buf.data());
  EXPECT_EQ(buf, std::vector<uint8_t>(16, 0x5A));
}

TEST_F(Image, PutModesCombineWithTheScreen) {
  paint_row(0, 0, "0F3C");
  std::vector<uint8_t> img(pc::imagesize(0, 0, 3, 0));
  pc::getimage(0, 0, 3, 0, img.data());
  struct Case {
    int op;
    const char* result;
  } cases[] = {
      {pc::COPY_PUT, "0F3C"},
      {pc::XOR_PUT, "5A69"},  // on 5555
      {pc::OR_PUT, "5F7D"},
      {pc::AND_PUT, "0514"},
      {pc::NOT_PUT, "F0C3"},
  };
  for (const Case& c : cases) {
    paint_row(100, 50, "5555");
    pc::putimage(100, 50, img.data(), c.op);
    EXPECT_EQ(row(50, 100, 103), c.result) << "op " << c.op;
  }
  paint_row(100, 50, "5555");
  pc::putimage(100, 50, img.data(), 9);  // unknown op: nothing
  EXPECT_EQ(row(50, 100, 103), "5555");
}

TEST_F(Image, RoundTripThroughViewportWithClipping) {
  paint_row(10, 10, "123456");
  pc::setviewport(10, 10, 100, 100, 1);
  std::vector<uint8_t> img(pc::imagesize(0, 0, 5, 0));
  pc::getimage(0, 0, 5, 0, img.data());  // viewport coordinates
  pc::setviewport(200, 20, 203, 30, 1);
  pc::putimage(1, 0, img.data(), pc::COPY_PUT);
  EXPECT_EQ(row(20, 199, 206), "00123000");  // cut at the viewport's right
  pc::setviewport(200, 20, 203, 30, 0);
  pc::putimage(1, 2, img.data(), pc::COPY_PUT);
  EXPECT_EQ(row(22, 199, 208), "0012345600");
  // At the screen's edge an image is cut, never wrapped to the next row.
  pc::setviewport(0, 0, 639, 349, 1);
  pc::putimage(636, 349, img.data(), pc::COPY_PUT);
  EXPECT_EQ(row(349, 634, 639), "001234");
  EXPECT_EQ(pc::ega_pixel(0, 0), 0);
}

TEST_F(Image, ImageFitsChecksTheHeaderAgainstTheBuffer) {
  std::vector<uint8_t> img(pc::imagesize(0, 0, 15, 9));
  pc::getimage(0, 0, 15, 9, img.data());
  EXPECT_TRUE(pc::image_fits(img.data(), img.size()));
  EXPECT_FALSE(pc::image_fits(img.data(), img.size() - 1));
  EXPECT_FALSE(pc::image_fits(img.data(), 3));
  const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(pc::image_fits(huge, 65535));
  EXPECT_FALSE(pc::image_fits(nullptr, 100));
}

}  // namespace
