// Screen images: the clipboard of RIP_GET_IMAGE and RIP_PUT_IMAGE in each
// mode, the band copies of RIP_COPY_REGION, and the full reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "rip_fixture.h"

namespace {

using riptest::mega;
using riptest::megas;
using riptest::RipTest;

using Images = RipTest;

// A source picture in which every pixel differs from its neighbours.
int source_color(int x, int y) { return (x + 3 * y) % 15 + 1; }

void paint_source(int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pc::ega_set_pixel(x, y, static_cast<uint8_t>(source_color(x, y)));
}

// The rectangle at (x0, y0) shows the source's w x h pixels through f.
template <typename Fn>
::testing::AssertionResult shows_source(int x0, int y0, int w, int h, Fn f) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int want = f(source_color(x, y));
      if (pc::ega_pixel(x0 + x, y0 + y) != want)
        return ::testing::AssertionFailure() << "pixel (" << x0 + x << ", " << y0 + y << ") is "
                                             << int(pc::ega_pixel(x0 + x, y0 + y)) << ", want " << want;
    }
  return ::testing::AssertionSuccess();
}

TEST_F(Images, TheClipboardPutsBackInEachMode) {
  rip_line({"*"});
  paint_source(16, 10);
  rip_line({"1C" + megas({0, 0, 15, 9}) + "0"});
  ASSERT_NE(rip->drawing().clipboard.get(), nullptr);
  EXPECT_EQ(rip->drawing().clipboard_size, 4u + 10 * 4 * 2);
  struct Case {
    int mode;
    int (*f)(int src);
  } cases[] = {
      {0, [](int s) { return s; }},
      {1, [](int s) { return s ^ 5; }},
      {2, [](int s) { return s | 5; }},
      {3, [](int s) { return s & 5; }},
      {4, [](int s) { return 15 - s; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (int y = 100; y < 110; ++y)
      for (int x = 200; x < 216; ++x) pc::ega_set_pixel(x, y, 5);
    rip_line({"1P" + megas({200, 100, c.mode}) + "0"});
    EXPECT_TRUE(shows_source(200, 100, 16, 10, c.f));
    EXPECT_EQ(pixel(216, 100), 0);
  }
  // Inside a graphics window the image goes to window coordinates.
  rip_line({"v" + megas({300, 200, 399, 299}) + "|1P" + megas({10, 20, 0}) + "0"});
  EXPECT_TRUE(shows_source(310, 220, 16, 10, [](int s) { return s; }));
}

TEST_F(Images, AnImageTooLargeLeavesTheClipboardAsItWas) {
  rip_line({"*"});
  paint_source(16, 10);
  rip_line({"1C" + megas({0, 0, 15, 9}) + "0"});
  std::vector<uint8_t> before(static_cast<uint8_t*>(rip->drawing().clipboard.get()),
                              static_cast<uint8_t*>(rip->drawing().clipboard.get()) + rip->drawing().clipboard_size);
  rip_line({"1C" + megas({0, 0, 639, 349}) + "0"});
  ASSERT_NE(rip->drawing().clipboard.get(), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(rip->drawing().clipboard.get()),
                                 static_cast<uint8_t*>(rip->drawing().clipboard.get()) + rip->drawing().clipboard_size),
            before);
  rip_line({"1P" + megas({100, 100, 0}) + "0"});
  EXPECT_TRUE(shows_source(100, 100, 16, 10, [](int s) { return s; }));
  // After a reset there is nothing to put.
  rip_line({"*"});
  EXPECT_EQ(rip->drawing().clipboard.get(), nullptr);
  EXPECT_EQ(rip->drawing().clipboard_size, 0u);
  rip_line({"1P" + megas({100, 100, 0}) + "0"});
  EXPECT_EQ(lit(), 0);
}

TEST_F(Images, CopyRegionMovesABandToAnotherHeight) {
  struct Case {
    const char* what;
    int left, top, right, bottom, destination;
    int copied_left, copied_right;  // -1: refused
  } cases[] = {
      {"edges rounded out to whole bytes", 3, 0, 9, 9, 20, 0, 16},
      {"edges that are whole bytes already", 8, 0, 23, 9, 30, 8, 24},
      {"the last row lands on 348", 0, 0, 40, 9, 339, 0, 40},
      {"the last row would land on 349", 0, 0, 40, 9, 340, -1, -1},
      {"the right edge raised past the screen", 0, 0, 639, 9, 100, 0, 639},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rip_line({"*"});
    paint_source(640, 10);
    rip_line({"1G" + megas({c.left, c.top, c.right, c.bottom}) + "00" + mega(c.destination)});
    int h = c.bottom - c.top + 1;
    if (c.copied_left < 0) {
      EXPECT_EQ(count(0, 10, 639, 349, 0), 640 * 340);
      continue;
    }
    int w = c.copied_right - c.copied_left + 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(pixel(c.copied_left + x, c.destination + y), source_color(c.copied_left + x, y))
            << "pixel (" << c.copied_left + x << ", " << c.destination + y << ")";
    // Nothing beside the band, nothing above or below it.
    if (c.copied_left > 0) { EXPECT_EQ(count(0, c.destination, c.copied_left - 1, c.destination + h - 1, 0), c.copied_left * h); }
    if (c.copied_right < 639) {
      EXPECT_EQ(count(c.copied_right + 1, c.destination, 639, c.destination + h - 1, 0), (639 - c.copied_right) * h);
    }
    EXPECT_EQ(count(0, 10, 639, c.destination - 1, 0), 640 * (c.destination - 10));
    if (c.destination + h < 350) { EXPECT_EQ(count(0, c.destination + h, 639, 349, 0), 640 * (350 - c.destination - h)); }
  }
}

TEST_F(Images, CopyRegionInAGraphicsWindowStopsAtTheScreenEdge) {
  rip_line({"*"});
  paint_source(640, 10);
  // The window starts at x 600: its right edge 39, raised to 40, would be
  // screen column 640.
  rip_line({"v" + megas({600, 0, 639, 349}) + "|1G" + megas({0, 0, 39, 9}) + "00" + mega(20)});
  for (int y = 0; y < 10; ++y)
    for (int x = 600; x < 640; ++x) ASSERT_EQ(pixel(x, 20 + y), source_color(x, y)) << x << ", " << y;
  EXPECT_EQ(count(0, 20, 599, 29, 0), 600 * 10);
}

TEST_F(Images, ResetPutsEverythingBackAsEnableLeftIt) {
  rip_line({"Q" + std::string(32, '1'), "c0E|=00000103|S0704|s" + std::string(16, 'F') + "04",
            "v" + megas({100, 100, 200, 200}) + "|B" + megas({0, 0, 50, 50}), "1C" + megas({0, 0, 9, 9}) + "0",
            "1M00" + megas({0, 0, 9, 9}) + "00" + "00000HI",
            "w" + megas({2, 2, 30, 10}) + "02"});
  rip->putmb('k');
  ASSERT_EQ(rip->mouse_regions().count(), 1);
  rip_line({"*|L" + megas({0, 0, 9, 0}) + "|B" + megas({0, 10, 9, 19})});
  // The screen was cleared, and the line and bar drawn afterwards are in
  // colour 7, thin and solid, and the fill is solid white, on the whole
  // screen.
  EXPECT_EQ(lit(), 10 + 100);
  EXPECT_TRUE(all_pixels(0, 0, 9, 0, 7));
  EXPECT_TRUE(all_pixels(0, 10, 9, 19, 15));
  const pc::palettetype* start = pc::getdefaultpalette();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::ega_palette(i), start->colors[i]) << "entry " << i;
  EXPECT_EQ(rip->drawing().clipboard.get(), nullptr);
  EXPECT_EQ(rip->mouse_regions().count(), 0);
  EXPECT_EQ(rip->mbhit(), 0);
  EXPECT_EQ(rip->drawing().gw_left, 0);
  EXPECT_EQ(rip->drawing().gw_right, 639);
  // Text starts again at the top left in the 8 x 8 font over the screen.
  feed("AB");
  rip->CursorOff();
  EXPECT_EQ(rip->text_window().win_width, 80);
  EXPECT_EQ(rip->text_window().win_height, 43);
  EXPECT_EQ(rip->text_window().cursor_x, 2);
  EXPECT_GT(count(0, 0, 15, 7, 7), 0);
}

}  // namespace
