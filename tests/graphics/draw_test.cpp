// The graphics library's drawing as pixels on the EGA screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    int d = pc::EGA, m = pc::EGAHI;
    pc::initgraph(&d, &m, "");
    ASSERT_EQ(pc::graphresult(), pc::grOk);
  }
  // One screen row from x0 to x1 as hex digits of colours.
  static std::string row(int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += "0123456789ABCDEF"[pc::ega_pixel(x, y)];
    return s;
  }
  static std::string column(int x, int y0, int y1) {
    std::string s;
    for (int y = y0; y <= y1; ++y) s += "0123456789ABCDEF"[pc::ega_pixel(x, y)];
    return s;
  }
  static int count(int color) {
    int n = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) n += pc::ega_pixel(x, y) == color;
    return n;
  }
};

TEST(GraphicsMode, InitgraphSetsModeTenAndClosegraphGivesTextBack) {
  pc::testing::reset_machine();
  EXPECT_EQ(pc::video_mode(), 3);
  int d = pc::DETECT, m = 0;
  pc::initgraph(&d, &m, "");
  EXPECT_EQ(pc::graphresult(), pc::grOk);
  EXPECT_EQ(d, pc::EGA);
  EXPECT_EQ(m, pc::EGAHI);
  EXPECT_EQ(pc::video_mode(), 0x10);
  EXPECT_TRUE(pc::graphics_active());
  EXPECT_EQ(pc::graphresult(), pc::grOk);  // read once, then reset
  pc::closegraph();
  EXPECT_EQ(pc::video_mode(), 3);
  EXPECT_FALSE(pc::graphics_active());
}

TEST(GraphicsMode, UnknownDriverOrModeLeavesTheTextScreen) {
  pc::testing::reset_machine();
  int d = pc::CGA, m = 0;
  pc::initgraph(&d, &m, "");
  EXPECT_EQ(pc::graphresult(), pc::grInvalidDriver);
  EXPECT_EQ(d, pc::grInvalidDriver);
  d = pc::EGA;
  m = pc::EGALO;
  pc::initgraph(&d, &m, "");
  EXPECT_EQ(pc::graphresult(), pc::grInvalidMode);
  EXPECT_EQ(pc::video_mode(), 3);
  EXPECT_FALSE(pc::graphics_active());
}

TEST_F(Draw, ViewportOffsetsAndClips) {
  pc::setviewport(100, 50, 109, 59, 1);
  pc::setcolor(4);
  pc::line(-5, 2, 20, 2);  // crosses both edges
  EXPECT_EQ(row(52, 98, 111), "00444444444400");
  EXPECT_EQ(pc::getx(), 0);
  pc::setviewport(100, 50, 109, 59, 0);
  pc::line(-5, 4, 20, 4);  // clipping off: only the screen stops it
  EXPECT_EQ(row(54, 94, 121), "0" + std::string(26, '4') + "0");
  pc::setviewport(0, 0, 639, 349, 1);
  pc::line(-100, 0, 700, 0);
  EXPECT_EQ(row(0, 0, 639), std::string(640, '4'));
  // A viewport off the screen is refused and the old one stays.
  pc::setviewport(10, 10, 700, 20, 1);
  EXPECT_EQ(pc::graphresult(), pc::grError);
  pc::viewporttype v;
  pc::getviewsettings(&v);
  EXPECT_EQ(v.right, 639);
}

TEST_F(Draw, ClearviewportClearsOnlyTheViewport) {
  pc::setfillstyle(pc::SOLID_FILL, 2);
  pc::bar(0, 0, 30, 3);
  pc::setviewport(10, 1, 20, 2, 1);
  pc::moveto(5, 5);
  pc::clearviewport();
  EXPECT_EQ(row(1, 8, 22), "220000000000022");
  EXPECT_EQ(row(0, 8, 22), std::string(15, '2'));
  EXPECT_EQ(pc::getx(), 0);
  EXPECT_EQ(pc::gety(), 0);
}

TEST_F(Draw, LineStylesAndThickness) {
  struct Case {
    int style;
    unsigned pattern;
    const char* pixels;  // x 0-19 of the row
  } cases[] = {
      {pc::SOLID_LINE, 0, "FFFFFFFFFFFFFFFFFFFF"},
      {pc::DOTTED_LINE, 0, "FF00FF00FF00FF00FF00"},
      {pc::DASHED_LINE, 0, "FFFFF000FFFFF000FFFF"},
      {pc::CENTER_LINE, 0, "FFFFFF000FFFF000FFFF"},
      {pc::USERBIT_LINE, 0x8001, "F00000000000000FF000"},
  };
  int y = 10;
  for (const Case& c : cases) {
    pc::setlinestyle(c.style, c.pattern, pc::NORM_WIDTH);
    pc::line(0, y, 19, y);
    EXPECT_EQ(row(y, 0, 19), c.pixels) << "style " << c.style;
    y += 5;
  }
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  pc::line(50, 100, 60, 100);
  EXPECT_EQ(column(55, 98, 102), "0FFF0");
  pc::line(70, 100, 70, 110);
  EXPECT_EQ(row(105, 68, 72), "0FFF0");
  // A bad style is refused and the previous one stays.
  pc::setlinestyle(7, 0, pc::NORM_WIDTH);
  EXPECT_EQ(pc::graphresult(), pc::grError);
  pc::linesettingstype ls;
  pc::getlinesettings(&ls);
  EXPECT_EQ(ls.thickness, pc::THICK_WIDTH);
}

TEST_F(Draw, LinetoMovesRectangleOutlines) {
  pc::setcolor(3);
  pc::moveto(10, 10);
  pc::lineto(14, 10);
  pc::lineto(14, 12);
  EXPECT_EQ(pc::getx(), 14);
  EXPECT_EQ(pc::gety(), 12);
  EXPECT_EQ(row(10, 9, 15), "0333330");
  EXPECT_EQ(column(14, 10, 13), "3330");
  pc::setcolor(5);
  pc::rectangle(30, 20, 34, 23);
  EXPECT_EQ(row(20, 29, 35), "0555550");
  EXPECT_EQ(row(21, 29, 35), "0500050");
  EXPECT_EQ(row(23, 29, 35), "0555550");
}

TEST_F(Draw, BarFillsWithThePatternAnchoredToTheScreen) {
  struct Case {
    int pattern;
    const char* rows[2];  // rows 0 and 1 of the bar, x 0-7
  } cases[] = {
      {pc::EMPTY_FILL, {"00000000", "00000000"}},
      {pc::SOLID_FILL, {"EEEEEEEE", "EEEEEEEE"}},
      {pc::LINE_FILL, {"EEEEEEEE", "EEEEEEEE"}},
      {pc::LTSLASH_FILL, {"0000000E", "000000E0"}},
      {pc::XHATCH_FILL, {"E000000E", "0E0000E0"}},
      {pc::INTERLEAVE_FILL, {"EE00EE00", "00EE00EE"}},
  };
  for (const Case& c : cases) {
    for (int x = 0; x < 8; ++x) pc::ega_set_pixel(x, 0, 9), pc::ega_set_pixel(x, 1, 9);
    pc::setfillstyle(c.pattern, 14);
    pc::bar(7, 1, 0, 0);  // corners in either order
    EXPECT_EQ(row(0, 0, 7), c.rows[0]) << "pattern " << c.pattern;
    EXPECT_EQ(row(1, 0, 7), c.rows[1]) << "pattern " << c.pattern;
  }
  const char user[8] = {'\x81', 0, 0, 0, 0, 0, 0, '\x18'};
  pc::setfillpattern(user, 6);
  pc::bar(0, 0, 7, 7);
  EXPECT_EQ(row(0, 0, 7), "60000006");
  EXPECT_EQ(row(7, 0, 7), "00066000");
  pc::fillsettingstype fs;
  pc::getfillsettings(&fs);
  EXPECT_EQ(fs.pattern, pc::USER_FILL);
  EXPECT_EQ(fs.color, 6);
  // The pattern belongs to the screen, not to the bar: a bar starting at
  // row 1 shows the pattern's row 1 there.
  pc::bar(16, 1, 23, 1);
  EXPECT_EQ(row(1, 16, 23), "00000000");
  pc::bar(16, 7, 23, 7);
  EXPECT_EQ(row(7, 16, 23), "00066000");
}

TEST_F(Draw, FloodfillStopsAtTheBorderAndTheViewport) {
  pc::setcolor(12);
  pc::rectangle(10, 10, 20, 15);
  pc::setfillstyle(pc::SOLID_FILL, 2);
  pc::floodfill(15, 12, 12);
  EXPECT_EQ(row(12, 9, 21), "0C222222222C0");
  EXPECT_EQ(count(2), 9 * 4);
  // A seed on the border colour fills nothing.
  pc::setfillstyle(pc::SOLID_FILL, 5);
  pc::floodfill(10, 12, 12);
  EXPECT_EQ(count(5), 0);
  // Outside the rectangle the viewport is the limit.
  pc::setviewport(0, 0, 29, 19, 1);
  pc::floodfill(25, 2, 12);
  EXPECT_EQ(count(5), 30 * 20 - 11 * 6);
  EXPECT_EQ(pc::ega_pixel(30, 2), 0);
}

TEST_F(Draw, FloodfillWithAPatternContainingTheBorderColourFinishes) {
  pc::setcolor(4);
  pc::rectangle(0, 0, 15, 15);
  pc::setfillstyle(pc::HATCH_FILL, 4);
  pc::floodfill(5, 5, 4);
  // The whole inside got the pattern (its 1-bits in colour 4, 0-bits in 0).
  EXPECT_EQ(row(4, 1, 14), "44444444444444");
  EXPECT_EQ(row(5, 1, 14), "00040004000400");
  EXPECT_EQ(row(12, 1, 14), "44444444444444");
}

TEST_F(Draw, FillpolyFillsTheInsideAndOutlinesIt) {
  pc::setcolor(15);
  pc::setfillstyle(pc::SOLID_FILL, 1);
  const int tri[] = {100, 100, 120, 100, 100, 120};
  pc::fillpoly(3, tri);
  EXPECT_EQ(row(100, 99, 121), "0FFFFFFFFFFFFFFFFFFFFF0");
  EXPECT_EQ(row(110, 99, 112), "0F111111111F00");
  EXPECT_EQ(pc::ega_pixel(100, 120), 15);
  EXPECT_EQ(pc::ega_pixel(101, 120), 0);
  // drawpoly draws n - 1 segments: an open path unless the first point
  // comes again.
  pc::setcolor(7);
  const int path[] = {200, 200, 210, 200, 210, 210};
  pc::drawpoly(3, path);
  EXPECT_EQ(row(200, 199, 211), "0777777777770");
  EXPECT_EQ(pc::ega_pixel(205, 205), 0);
}

TEST_F(Draw, CirclesAreCorrectedForTheAspectRatio) {
  pc::setcolor(11);
  pc::circle(320, 175, 40);
  // 40 across, 40 * 0.775 = 31 down.
  EXPECT_EQ(pc::ega_pixel(360, 175), 11);
  EXPECT_EQ(pc::ega_pixel(280, 175), 11);
  EXPECT_EQ(pc::ega_pixel(320, 175 - 31), 11);
  EXPECT_EQ(pc::ega_pixel(320, 175 + 31), 11);
  EXPECT_EQ(pc::ega_pixel(320, 175 - 32), 0);
  EXPECT_EQ(pc::ega_pixel(320, 175), 0);
  // An arc is the counter-clockwise part from the start angle.
  pc::setcolor(9);
  pc::ellipse(100, 100, 0, 90, 20, 10);
  EXPECT_EQ(pc::ega_pixel(120, 100), 9);
  EXPECT_EQ(pc::ega_pixel(100, 90), 9);
  EXPECT_EQ(pc::ega_pixel(80, 100), 0);
  EXPECT_EQ(pc::ega_pixel(100, 110), 0);
  // Start above end wraps through 0.
  pc::ellipse(200, 100, 270, 90, 20, 10);
  EXPECT_EQ(pc::ega_pixel(220, 100), 9);
  EXPECT_EQ(pc::ega_pixel(180, 100), 0);
}

TEST_F(Draw, FilledShapes) {
  pc::setcolor(15);
  pc::setfillstyle(pc::SOLID_FILL, 2);
  pc::fillellipse(100, 100, 10, 5);
  EXPECT_EQ(row(100, 89, 111), "0F" + std::string(19, '2') + "F0");
  EXPECT_EQ(pc::ega_pixel(100, 95), 15);
  EXPECT_EQ(pc::ega_pixel(100, 94), 0);
  // A quarter slice: the fill stays inside its angles, and the two radii
  // are drawn in the colour.
  pc::sector(300, 100, 0, 90, 20, 20);
  EXPECT_EQ(pc::ega_pixel(310, 95), 2);
  EXPECT_EQ(pc::ega_pixel(290, 95), 0);
  EXPECT_EQ(pc::ega_pixel(310, 105), 0);
  EXPECT_EQ(row(100, 300, 320), std::string(21, 'F'));
  EXPECT_EQ(column(300, 80, 100), std::string(21, 'F'));
  pc::pieslice(400, 100, 180, 360, 20);
  EXPECT_EQ(pc::ega_pixel(400, 110), 2);
  EXPECT_EQ(pc::ega_pixel(400, 90), 0);
}

TEST_F(Draw, HostileValuesStayInsideTheScreen) {
  // Whatever reaches the library from a RIP stream, nothing is drawn
  // outside the screen and nothing runs away.
  pc::setcolor(15);
  pc::setfillstyle(pc::SOLID_FILL, 3);
  pc::line(-2000000000, -2000000000, 2000000000, 2000000000);
  pc::circle(320, 175, 2147483647);
  pc::fillellipse(-70000, 175, 65535, 65535);
  pc::sector(320, 175, -1000, 100000, 65535, 1);
  pc::bar(-100000, 349, 100000, 400000);
  const int far[] = {-100000, -100000, 100000, 0, 0, 100000};
  pc::fillpoly(3, far);
  pc::floodfill(100000, 5, 1);
  pc::putpixel(640, 350, 1);
  pc::setviewport(639, 349, 639, 349, 0);
  pc::bar(0, 0, 10, 10);
  EXPECT_EQ(pc::ega_pixel(639, 349), 3);
}

TEST_F(Draw, PaletteRecordsAndBackground) {
  pc::palettetype p;
  pc::getpalette(&p);
  EXPECT_EQ(p.size, 16);
  const signed char expect[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.colors[i], expect[i]) << i;
  pc::setpalette(2, 63);
  EXPECT_EQ(pc::ega_palette(2), 63);
  pc::setpalette(2, 64);  // out of range: refused
  EXPECT_EQ(pc::graphresult(), pc::grError);
  EXPECT_EQ(pc::ega_palette(2), 63);
  pc::palettetype all{16, {10, -1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}};
  pc::setallpalette(&all);
  EXPECT_EQ(pc::ega_palette(0), 10);
  EXPECT_EQ(pc::ega_palette(1), 1);  // -1 keeps the entry
  EXPECT_EQ(pc::ega_palette(15), 25);
  pc::setbkcolor(pc::BLUE);
  EXPECT_EQ(pc::getbkcolor(), pc::BLUE);
  EXPECT_EQ(pc::ega_palette(0), 1);
  // A new graphics mode brings the default palette back.
  int d = pc::EGA, m = pc::EGAHI;
  pc::initgraph(&d, &m, "");
  EXPECT_EQ(pc::ega_palette(15), 63);
}

}  // namespace
