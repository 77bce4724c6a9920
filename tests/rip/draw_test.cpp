// The drawing commands, family by family, on small fixtures whose pixels
// are worked out by hand: lines and outlines, bars and fills, curves,
// polygons, Bezier curves, styles, palettes and the graphics window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "rip_fixture.h"

namespace {

using riptest::mega;
using riptest::megas;
using riptest::Pixel;
using riptest::RipTest;
using riptest::shows;

// A line of drawing commands and what it leaves on a clear screen: how
// many pixels are lit (-1: not counted) and the colours of some.
struct DrawCase {
  const char* what;
  std::string commands;
  int lit;
  std::vector<Pixel> pixels;
};

class Drawing : public RipTest {
 protected:
  void expect_draws(const std::vector<DrawCase>& cases) {
    for (const DrawCase& c : cases) {
      SCOPED_TRACE(c.what);
      rip_line({"*"});
      rip_line({c.commands});
      if (c.lit >= 0) { EXPECT_EQ(lit(), c.lit); }
      EXPECT_TRUE(shows(c.pixels));
    }
  }
};

TEST_F(Drawing, LinesPixelsAndOutlines) {
  expect_draws({
      {"a line from a point to itself", "c0E|L0A0A0A0A", 1, {{10, 10, 14}}},
      {"a horizontal line", "c0E|L" + megas({0, 5, 9, 5}), 10, {{0, 5, 14}, {9, 5, 14}, {10, 5, 0}}},
      {"a diagonal line", "c03|L" + megas({20, 20, 24, 24}), 5, {{22, 22, 3}, {23, 22, 0}}},
      {"a pixel in the drawing colour", "c04|X0505", 1, {{5, 5, 4}}},
      {"a rectangle's outline", "c07|R" + megas({10, 10, 20, 15}), 2 * 11 + 2 * 4,
       {{10, 10, 7}, {20, 15, 7}, {10, 13, 7}, {15, 12, 0}}},
      {"a circle, flattened by the screen's aspect", "c0F|C" + megas({100, 100, 20}), -1,
       {{120, 100, 15}, {80, 100, 15}, {100, 84, 15}, {100, 116, 15}, {100, 100, 0}, {100, 83, 0}}},
      {"an arc of the first quarter", "c0F|A" + megas({100, 100, 0, 90, 20}), -1,
       {{120, 100, 15}, {100, 84, 15}, {80, 100, 0}, {100, 116, 0}}},
      {"an elliptic arc", "c0A|O" + megas({100, 100, 0, 180, 30, 10}), -1,
       {{130, 100, 10}, {70, 100, 10}, {100, 90, 10}, {100, 110, 0}}},
  });
}

TEST_F(Drawing, FilledShapesUseTheFillStyleAndOutlineInTheColour) {
  expect_draws({
      {"a bar has no outline", "c0F|S0104|B" + megas({10, 10, 20, 15}), -1, {{10, 10, 4}, {20, 15, 4}, {21, 15, 0}}},
      {"a filled oval", "c0E|S010C|o" + megas({100, 100, 30, 10}), -1,
       {{100, 100, 12}, {120, 102, 12}, {130, 100, 14}, {100, 90, 14}, {131, 100, 0}}},
      {"a pie slice of the first quarter", "c0F|S0102|I" + megas({100, 100, 0, 90, 20}), -1,
       {{110, 95, 2}, {120, 100, 15}, {90, 105, 0}, {110, 105, 0}}},
      {"an oval pie slice of the third quarter", "c0F|S0102|i" + megas({100, 100, 180, 270, 30, 10}), -1,
       {{85, 103, 2}, {115, 97, 0}, {70, 100, 15}}},
      {"a flood fill up to the border colour", "c04|R" + megas({50, 50, 70, 70}) + "|S010E|F" + megas({60, 60, 4}), -1,
       {{60, 60, 14}, {51, 51, 14}, {69, 69, 14}, {50, 50, 4}, {49, 49, 0}, {71, 60, 0}}},
  });
  // The bar filled its 11 x 6 pixels and nothing else.
  rip_line({"*"});
  rip_line({"S0104|B" + megas({10, 10, 20, 15})});
  EXPECT_EQ(count(0, 0, 639, 349, 4), 66);
  EXPECT_EQ(lit(), 66);
  // The flood fill coloured the whole inside of the rectangle.
  rip_line({"*"});
  rip_line({"c04|R" + megas({50, 50, 70, 70}) + "|S010E|F" + megas({60, 60, 4})});
  EXPECT_EQ(count(0, 0, 639, 349, 14), 19 * 19);
}

TEST_F(Drawing, OvalAndOvalArcAreTheSameCurve) {
  std::string params = megas({200, 100, 45, 270, 40, 20});
  rip_line({"c0F|O" + params});
  std::vector<uint8_t> oval = screen();
  rip_line({"*"});
  rip_line({"c0F|V" + params});
  EXPECT_GT(lit(), 50);
  EXPECT_EQ(screen(), oval);
}

TEST_F(Drawing, PolygonsAreClosedAndShortOnesIgnored) {
  const std::string triangle = "03" + megas({10, 10, 30, 10, 10, 30});
  expect_draws({
      // The last edge, back from (10, 30) to (10, 10), is drawn too.
      {"a triangle's outline", "c0F|P" + triangle, -1, {{20, 10, 15}, {20, 20, 15}, {10, 20, 15}, {14, 14, 0}}},
      {"a filled triangle", "c0F|S0102|p" + triangle, -1, {{14, 14, 2}, {10, 20, 15}, {20, 20, 15}, {25, 25, 0}}},
      {"a single point", "c0F|P01" + megas({40, 40}), 1, {{40, 40, 15}}},
      {"no points", "c0F|P00", 0, {}},
      {"fewer points than the count", "c0F|P03" + megas({10, 10, 30, 10}) + "1", 0, {}},
      {"a filled one with fewer points", "c0F|p04" + megas({10, 10, 30, 10, 10, 30}), 0, {}},
      {"a count beyond the text", "c0F|pZZ" + megas({10, 10, 30, 10, 10, 30}), 0, {}},
  });
}

TEST_F(Drawing, BezierCurves) {
  auto curve = [&](std::initializer_list<int> points, const std::string& count) {
    rip_line({"*"});
    rip_line({"c0F|Z" + megas(points) + count});
    return screen();
  };
  // Three segments. With n = 3, cx = 0, 90, -60 and cy = 90, -90, 0:
  // i = 1: x = ((0 + 0) * 3 + 90) * 3 - 60 = 210 / 27 = 7, y = 540 / 27 = 20;
  // i = 2: x = (90 * 4 * 3 - 60 * 8) = 600 / 27 = 22, y = 540 / 27 = 20.
  curve({0, 0, 0, 30, 30, 30, 30, 0}, "03");
  EXPECT_TRUE(shows({{0, 0, 15}, {7, 20, 15}, {15, 20, 15}, {22, 20, 15}, {30, 0, 15}, {15, 0, 0}, {15, 21, 0}}));
  // The position is left at the last control point.
  EXPECT_EQ(rip->drawing().saved_pos_x, 30);
  EXPECT_EQ(rip->drawing().saved_pos_y, 0);

  std::initializer_list<int> arch = {10, 300, 100, 10, 500, 10, 630, 300};
  std::vector<uint8_t> none = curve(arch, "00");
  EXPECT_EQ(std::count_if(none.begin(), none.end(), [](uint8_t c) { return c != 0; }), 0);
  EXPECT_EQ(rip->drawing().saved_pos_x, 0) << "count 0 does not move";

  // Count 1 is the straight line between the end points.
  std::vector<uint8_t> one = curve(arch, "01");
  rip_line({"*"});
  rip_line({"c0F|L" + megas({10, 300, 630, 300})});
  EXPECT_EQ(one, screen());

  // Counts above 128 draw 128 segments.
  std::vector<uint8_t> most = curve(arch, "ZZ");
  EXPECT_EQ(most, curve(arch, mega(128)));
  EXPECT_NE(most, curve(arch, mega(127)));
}

TEST_F(Drawing, LineStylesAndWriteMode) {
  // Thick lines are three pixels across.
  rip_line({"c0F|=" + mega(0) + mega(0, 4) + mega(3) + "|L" + megas({10, 100, 20, 100})});
  EXPECT_EQ(lit(), 33);
  EXPECT_TRUE(all_pixels(10, 99, 20, 101, 15));
  // A user pattern of 000F: four pixels on, twelve off, from the start.
  rip_line({"*"});
  rip_line({"c0F|=04" + mega(15, 4) + "01|L" + megas({0, 0, 31, 0})});
  EXPECT_EQ(lit(), 8);
  EXPECT_TRUE(all_pixels(0, 0, 3, 0, 15));
  EXPECT_TRUE(all_pixels(16, 0, 19, 0, 15));
  // Write mode 1 is accepted, and the second line does not take the
  // first away as exclusive-or would.
  rip_line({"*"});
  rip_line({"c0F|W01|L" + megas({0, 0, 9, 0}) + "|L" + megas({0, 0, 9, 0})});
  EXPECT_TRUE(all_pixels(0, 0, 9, 0, 15));
}

TEST_F(Drawing, FillPatternLastsUntilAButtonBringsTheFillStyleBack) {
  rip_line({"S0104|s" + megas({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}) + mega(2) + "|B" +
            megas({0, 0, 7, 7})});
  EXPECT_TRUE(shows({{0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {1, 1, 2}, {7, 7, 2}}));
  // A bar in the same line, and in the next one, keeps the pattern.
  rip_line({"B" + megas({8, 0, 15, 7})});
  EXPECT_TRUE(shows({{8, 0, 2}, {9, 0, 0}}));
  // A button puts back the last RIP_FILL_STYLE: solid red.
  rip_line({"1B" + std::string(36, '0'), "1U" + megas({100, 100, 110, 110}) + "0000", "B" + megas({20, 0, 27, 7})});
  EXPECT_TRUE(all_pixels(20, 0, 27, 7, 4));
}

TEST_F(Drawing, Palettes) {
  std::string values;
  for (int i = 0; i < 16; ++i) values += mega(63 - i);
  rip_line({"Q" + values});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::ega_palette(i), 63 - i) << "entry " << i;
  rip_line({"a" + megas({10, 5})});
  EXPECT_EQ(pc::ega_palette(10), 5);
  EXPECT_EQ(pc::ega_palette(9), 54);
  // The reset brings back the palette of the start.
  rip_line({"*"});
  const pc::palettetype* start = pc::getdefaultpalette();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::ega_palette(i), start->colors[i]) << "entry " << i;
}

TEST_F(Drawing, TheGraphicsWindowMovesAndClipsAndLastsAcrossLines) {
  rip_line({"c0F|v" + megas({100, 50, 199, 99}) + "|L" + megas({0, 0, 200, 0})});
  EXPECT_EQ(lit(), 100);
  EXPECT_TRUE(all_pixels(100, 50, 199, 50, 15));
  // Text between the lines does not move it.
  feed("text\r\n");
  rip->CursorOff();
  clear_screen();
  rip_line({"L" + megas({0, 0, 10, 10})});
  EXPECT_EQ(lit(), 11);
  EXPECT_TRUE(shows({{100, 50, 15}, {110, 60, 15}}));
  // RIP_ERASE_VIEW clears the window only.
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) pc::ega_set_pixel(x, y, 3);
  rip_line({"m0A0A|E"});
  EXPECT_EQ(count(0, 0, 639, 349, 3), 640 * 350 - 100 * 50);
  EXPECT_TRUE(all_pixels(100, 50, 199, 99, 0));
  EXPECT_EQ(rip->drawing().saved_pos_x, 0);
  EXPECT_EQ(rip->drawing().saved_pos_y, 0);
}

TEST_F(Drawing, AGraphicsWindowBeyondTheScreenIsCutToIt) {
  // The text window away from the top left, so that drawing in its
  // viewport instead of the graphics window would show.
  struct Case {
    const char* what;
    std::string command;
    int left, top;  // where the graphics window's (0, 0) is on the screen
  } cases[] = {
      {"one row past the bottom", "v" + megas({0, 0, 639, 350}), 0, 0},
      {"past the right and bottom", "v" + megas({100, 50, 1295, 1295}), 100, 50},
      {"all of it off the screen: the old one stays", "v" + megas({700, 0, 800, 10}), 0, 0},
      {"right before left: the old one stays", "v" + megas({100, 0, 50, 10}), 0, 0},
      {"a text region past the bottom", "1T" + megas({20, 30, 639, 360}) + "00", 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rip_line({"*"});
    rip_line({"w0A0A141400", c.command});
    rip->CursorOff();
    clear_screen();
    rip_line({"c0F|L" + megas({0, 0, 9, 0})});
    EXPECT_TRUE(all_pixels(c.left, c.top, c.left + 9, c.top, 15));
    EXPECT_EQ(lit(), 10);
  }
}

TEST_F(Drawing, TheDrawingPositionLastsAcrossLines) {
  rip_line({"m" + megas({40, 20})});
  EXPECT_EQ(rip->drawing().saved_pos_x, 40);
  EXPECT_EQ(rip->drawing().saved_pos_y, 20);
  feed("some text\r\n");
  rip->CursorOff();
  clear_screen();
  // RIP_TEXT draws at the position: the 8 x 8 "X" in the cell at (40, 20).
  rip_line({"c0F|TX"});
  EXPECT_GT(count(40, 20, 47, 27, 15), 0);
  EXPECT_EQ(lit(), count(40, 20, 47, 27, 15));
}

}  // namespace
