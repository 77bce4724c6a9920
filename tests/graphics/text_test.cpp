// Text of the graphics library: sizes, direction, justification and the
// current position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"

namespace {

struct Box {
  int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

Box drawn() {
  Box b;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (pc::ega_pixel(x, y)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    int d = pc::EGA, m = pc::EGAHI;
    pc::initgraph(&d, &m, "");
  }
};

TEST_F(Text, BitmapFontIsEightByEightScaledByWholePixels) {
  for (int size : {1, 2, 3}) {
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, size);
    EXPECT_EQ(pc::textwidth("ABC"), 24 * size);
    EXPECT_EQ(pc::textheight("ABC"), 8 * size);
  }
  pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
  pc::setcolor(14);
  pc::outtextxy(16, 8, "\xDB");  // the full block of code page 437
  Box b = drawn();
  EXPECT_EQ(b.x0, 16);
  EXPECT_EQ(b.x1, 23);
  EXPECT_EQ(b.y0, 8);
  EXPECT_EQ(b.y1, 15);
  EXPECT_EQ(pc::ega_pixel(20, 12), 14);
  // "A" is drawn with the glyph of the 8 x 8 console font.
  pc::ega_fill(0, 0, 639, 349, 0);
  pc::outtextxy(0, 0, "A");
  const uint8_t* glyph = pc::font8x8_cp437() + 'A' * 8;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(pc::ega_pixel(c, r) != 0, ((glyph[r] >> (7 - c)) & 1) != 0) << r << "," << c;
}

TEST_F(Text, StrokedFontsScaleWithTheCharacterSize) {
  for (int font = pc::TRIPLEX_FONT; font <= pc::BOLD_FONT; ++font) {
    SCOPED_TRACE(font);
    pc::settextstyle(font, pc::HORIZ_DIR, 4);
    int w4 = pc::textwidth("Quorbit"), h4 = pc::textheight("Quorbit");
    EXPECT_GT(w4, 0);
    EXPECT_GT(h4, 0);
    pc::settextstyle(font, pc::HORIZ_DIR, 8);  // 5/2
    EXPECT_NEAR(pc::textwidth("Quorbit"), w4 * 5 / 2, 7);
    EXPECT_NEAR(pc::textheight("Quorbit"), h4 * 5 / 2, 1);
    // Characters outside the font add nothing.
    EXPECT_EQ(pc::textwidth("Q\x01"), pc::textwidth("Q"));
  }
  // Capitals are 21 pixels at the design size; the small font's are as
  // high as the 8 x 8 bitmap font's cell, the least at which its lower
  // case keeps its shapes.
  pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, 4);
  EXPECT_EQ(pc::textheight("H"), 21);
  pc::settextstyle(pc::SMALL_FONT, pc::HORIZ_DIR, 4);
  EXPECT_EQ(pc::textheight("H"), 8);
}

// The capitals' height at sizes 1-10 is the design's times the size's
// factor, the fraction cut off; size 0 is the user's factors, 1:1 until
// setusercharsize sets them.
TEST_F(Text, StrokedHeightsAtEverySizeAndTheUsersFactors) {
  struct Case {
    int font;
    int heights[10];
  } cases[] = {
      {pc::TRIPLEX_FONT, {12, 14, 15, 21, 28, 35, 42, 52, 63, 84}},
      {pc::GOTHIC_FONT, {12, 14, 15, 21, 28, 35, 42, 52, 63, 84}},
      {pc::EUROPEAN_FONT, {25, 28, 31, 42, 56, 70, 84, 105, 126, 168}},
      {pc::BOLD_FONT, {24, 26, 30, 40, 53, 66, 80, 100, 120, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    for (int size = 1; size <= 10; ++size) {
      pc::settextstyle(c.font, pc::HORIZ_DIR, size);
      EXPECT_EQ(pc::textheight("H"), c.heights[size - 1]) << "size " << size;
    }
    pc::settextstyle(c.font, pc::HORIZ_DIR, 4);
    int w4 = pc::textwidth("Quorbit");
    pc::settextstyle(c.font, pc::HORIZ_DIR, 1);
    int w1 = pc::textwidth("Quorbit");
    pc::setusercharsize(1, 1, 1, 1);
    pc::settextstyle(c.font, pc::HORIZ_DIR, 0);
    EXPECT_EQ(pc::textheight("H"), c.heights[3]);
    EXPECT_EQ(pc::textwidth("Quorbit"), w4);
    pc::setusercharsize(3, 5, 3, 5);
    EXPECT_EQ(pc::textheight("H"), c.heights[0]);
    EXPECT_EQ(pc::textwidth("Quorbit"), w1);
    // Across and up apart: twice as wide, as high as at the design size.
    pc::setusercharsize(2, 1, 1, 1);
    EXPECT_EQ(pc::textheight("H"), c.heights[3]);
    EXPECT_NEAR(pc::textwidth("Quorbit"), 2 * w4, 7);
    // A factor that is no factor changes nothing.
    pc::setusercharsize(1, 0, 1, 1);
    EXPECT_EQ(pc::graphresult(), pc::grError);
    EXPECT_NEAR(pc::textwidth("Quorbit"), 2 * w4, 7);
  }
}

// Widths follow from the capitals' height at each size as the design's
// proportions have them: a line of credits laid out by the design widths
// scaled to the height ends where the art puts its end. The design widths
// are the widths at size 10, four times the design size, where nothing is
// cut or rounded.
TEST_F(Text, StrokedWidthsFollowTheHeightAtEverySize) {
  const std::string credits = "Art by Jane Roe, music by Sam Sysop - Quorbit 1994";
  for (int font : {pc::TRIPLEX_FONT, pc::SANS_SERIF_FONT, pc::GOTHIC_FONT, pc::SCRIPT_FONT, pc::SIMPLEX_FONT,
                   pc::TRIPLEX_SCR_FONT, pc::COMPLEX_FONT, pc::EUROPEAN_FONT}) {
    pc::settextstyle(font, pc::HORIZ_DIR, 10);
    int design_height = pc::textheight("H") / 4;
    std::vector<int> design;
    for (char c : credits) {
      char one[2] = {c, '\0'};
      ASSERT_EQ(pc::textwidth(one) % 4, 0) << font << " '" << c << "'";
      design.push_back(pc::textwidth(one) / 4);
    }
    for (int size = 1; size <= 9; ++size) {
      SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size));
      pc::settextstyle(font, pc::HORIZ_DIR, size);
      int height = pc::textheight("H");
      int expected = 0;
      for (int w : design) expected += (w * height + design_height / 2) / design_height;
      EXPECT_EQ(pc::textwidth(credits.c_str()), expected);
    }
  }
  // The small and bold fonts are their Hershey and outline units scaled:
  // a line still keeps its proportion to the height, to the rounding of
  // each glyph.
  for (int font : {pc::SMALL_FONT, pc::BOLD_FONT}) {
    pc::settextstyle(font, pc::HORIZ_DIR, 10);
    double per_height = static_cast<double>(pc::textwidth(credits.c_str())) / pc::textheight("H");
    for (int size = 1; size <= 9; ++size) {
      SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size));
      pc::settextstyle(font, pc::HORIZ_DIR, size);
      EXPECT_NEAR(pc::textwidth(credits.c_str()), per_height * pc::textheight("H"), credits.size() / 2.0 + 1);
    }
  }
}

TEST_F(Text, StrokedTextLandsInsideItsBox) {
  pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, 4);
  pc::setcolor(15);
  pc::outtextxy(100, 100, "HI");
  Box b = drawn();
  ASSERT_FALSE(b.empty());
  // Capitals reach from the top of the box to the baseline.
  EXPECT_EQ(b.y0, 100);
  EXPECT_EQ(b.y1, 100 + pc::textheight("HI"));
  EXPECT_GE(b.x0, 100);
  EXPECT_LE(b.x1, 100 + pc::textwidth("HI"));
}

TEST_F(Text, VerticalTextRunsUpwards) {
  pc::settextstyle(pc::DEFAULT_FONT, pc::VERT_DIR, 1);
  pc::settextjustify(pc::LEFT_TEXT, pc::BOTTOM_TEXT);
  pc::setcolor(15);
  pc::outtextxy(50, 200, "\xDB\xDB\xDB");
  Box b = drawn();
  EXPECT_EQ(b.x0, 50);
  EXPECT_EQ(b.x1, 57);
  EXPECT_EQ(b.y0, 200 - 24);
  EXPECT_EQ(b.y1, 199);
  // The first character is at the bottom: "A" then a space leaves the
  // top cell empty.
  pc::ega_fill(0, 0, 639, 349, 0);
  pc::outtextxy(50, 200, "A ");
  b = drawn();
  EXPECT_GE(b.y0, 200 - 8);
  // Stroked text stands on its side the same way.
  pc::ega_fill(0, 0, 639, 349, 0);
  pc::settextstyle(pc::SANS_SERIF_FONT, pc::VERT_DIR, 4);
  pc::outtextxy(300, 300, "LONG");
  b = drawn();
  EXPECT_GT(b.y1 - b.y0, b.x1 - b.x0);
  EXPECT_GE(b.y0, 300 - pc::textwidth("LONG"));
}

TEST_F(Text, JustificationAndTheCurrentPosition) {
  pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
  pc::setcolor(15);
  struct Case {
    int h, v;
    int x0, y0;  // where the 16 x 8 box of two full blocks starts
  } cases[] = {
      {pc::LEFT_TEXT, pc::TOP_TEXT, 200, 100},
      {pc::CENTER_TEXT, pc::CENTER_TEXT, 192, 96},
      {pc::RIGHT_TEXT, pc::BOTTOM_TEXT, 184, 92},
  };
  for (const Case& c : cases) {
    pc::ega_fill(0, 0, 639, 349, 0);
    pc::settextjustify(c.h, c.v);
    pc::outtextxy(200, 100, "\xDB\xDB");
    Box b = drawn();
    EXPECT_EQ(b.x0, c.x0) << c.h;
    EXPECT_EQ(b.y0, c.y0) << c.v;
    EXPECT_EQ(b.x1, c.x0 + 15);
  }
  // outtext moves the position along only when it is left-justified and
  // horizontal.
  pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
  pc::moveto(10, 10);
  pc::outtext("abc");
  EXPECT_EQ(pc::getx(), 34);
  pc::settextjustify(pc::CENTER_TEXT, pc::TOP_TEXT);
  pc::outtext("abc");
  EXPECT_EQ(pc::getx(), 34);
  // Clipped at the viewport like everything else.
  pc::ega_fill(0, 0, 639, 349, 0);
  pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
  pc::setviewport(0, 0, 11, 349, 1);
  pc::outtextxy(0, 0, "\xDB\xDB");
  EXPECT_EQ(drawn().x1, 11);
}

TEST_F(Text, BadStyleValues) {
  pc::settextstyle(pc::TRIPLEX_FONT, pc::HORIZ_DIR, 2);
  pc::settextstyle(11, pc::HORIZ_DIR, 2);
  EXPECT_EQ(pc::graphresult(), pc::grInvalidFont);
  pc::textsettingstype t;
  pc::gettextsettings(&t);
  EXPECT_EQ(t.font, pc::TRIPLEX_FONT);
  pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 0);
  EXPECT_EQ(pc::textheight("x"), 8);
  pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 99);
  EXPECT_EQ(pc::textheight("x"), 80);
}

}  // namespace
