// RIP text in the graphics library's fonts: RIP_FONT_STYLE, RIP_TEXT at the
// position kept across text, RIP_TEXT_XY, and text regions with their line
// counter and full justification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "rip_fixture.h"

namespace {

using riptest::mega;
using riptest::RipTest;

// Whether the 8 x 8 bitmap text (font 0, size 1) shows at screen pixel
// (x0, y0) in colour c: its set bits in c, the rest of its box untouched
// (0 on the fixture's black screen).
::testing::AssertionResult bitmap_text_at(int x0, int y0, const std::string& text, int c) {
  const uint8_t* font = pc::font8x8_cp437();
  for (size_t i = 0; i < text.size(); ++i)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool bit = (font[static_cast<unsigned char>(text[i]) * 8 + y] >> (7 - x)) & 1;
        int px = x0 + static_cast<int>(i) * 8 + x, py = y0 + y;
        int want = bit ? c : 0;
        if (pc::ega_pixel(px, py) != want)
          return ::testing::AssertionFailure() << "'" << text[i] << "' pixel (" << px << ", " << py << ") is "
                                               << int(pc::ega_pixel(px, py)) << ", want " << want;
      }
  return ::testing::AssertionSuccess();
}

std::string begin_text(int left, int top, int right, int bottom) {
  return "|1T" + mega(left, 2) + mega(top, 2) + mega(right, 2) + mega(bottom, 2) + "00";
}

TEST_F(RipTest, FontStyleSetsTheLibrarysTextStyle) {
  feed("!|Y01010400\n");
  pc::textsettingstype t;
  pc::gettextsettings(&t);
  EXPECT_EQ(t.font, 1);
  EXPECT_EQ(t.direction, 1);
  EXPECT_EQ(t.charsize, 4);
  EXPECT_EQ(rip->drawing().font, 1);
  EXPECT_EQ(rip->drawing().text_direction, 1);
  EXPECT_EQ(rip->drawing().char_size, 4);
  feed("!|Y0200040\n");  // seven characters: nothing
  pc::gettextsettings(&t);
  EXPECT_EQ(t.font, 1);
}

TEST_F(RipTest, RipTextWritesAtThePositionKeptAcrossText) {
  feed("\f!|THello|TWorld\n");
  EXPECT_TRUE(bitmap_text_at(0, 0, "HelloWorld", 7));
  // Text in between moves the library's position in the text window; the
  // graphics position comes back with the next RIP line.
  feed("abc\r\n\n\n\n\n\n\n");
  feed("!|T!\n");
  EXPECT_TRUE(bitmap_text_at(80, 0, "!", 7));
}

TEST_F(RipTest, TextXYDrawsAtItsPointWithoutMovingThePosition) {
  feed("\f!|@0A14Hi|@0A14|TA\n");
  EXPECT_TRUE(bitmap_text_at(10, 40, "Hi", 7));
  EXPECT_TRUE(bitmap_text_at(0, 0, "A", 7));
  feed("!|@0A1\n");  // too short
  EXPECT_TRUE(all_pixels(0, 60, 639, 349, 0));
}

struct RegionCase {
  const char* name;
  int left, right;
  std::string line;
  std::vector<std::pair<int, char>> letters;  // x relative to the region, letter
};

TEST_F(RipTest, RegionTextFullJustification) {
  const RegionCase cases[] = {
      // 100 pixels, 40 of letters: 15 more for each of the first four.
      {"spread evenly", 100, 199, "1HELLO", {{0, 'H'}, {23, 'E'}, {46, 'L'}, {69, 'L'}, {92, 'O'}}},
      // 101 pixels: the one left over goes to the first letter.
      {"one pixel over", 100, 200, "1HELLO", {{0, 'H'}, {24, 'E'}, {47, 'L'}, {70, 'L'}, {93, 'O'}}},
      {"leading spaces are kept, trailing ones dropped", 100, 199, "1  AB  ", {{16, 'A'}, {92, 'B'}}},
      {"a single character is drawn as it is", 100, 199, "1X", {{0, 'X'}}},
      {"only spaces draw nothing", 100, 199, "1    ", {}},
      {"left justified", 100, 199, "0HELLO", {{0, 'H'}, {8, 'E'}, {16, 'L'}, {24, 'L'}, {32, 'O'}}},
      // The letters beyond the region are clipped away.
      {"text wider than the region keeps its widths", 100, 115, "1HELLO", {{0, 'H'}, {8, 'E'}}},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    feed("\f!" + begin_text(c.left, 50, c.right, 99) + "|1t" + c.line + "|1E\n");
    for (const auto& [x, letter] : c.letters) EXPECT_TRUE(bitmap_text_at(c.left + x, 50, std::string(1, letter), 7));
    // Nothing outside the letters.
    int drawn = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) drawn += pc::ega_pixel(x, y) != 0;
    int expected = 0;
    const uint8_t* font = pc::font8x8_cp437();
    for (const auto& [x, letter] : c.letters)
      for (int r = 0; r < 8; ++r)
        expected += __builtin_popcount(font[static_cast<unsigned char>(letter) * 8 + r]);
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(RipTest, RegionLinesGoDownByTheirTextHeight) {
  feed("\f!" + begin_text(200, 100, 400, 200) + "|1t0A|1t0B|1t|1t0C|1E\n");
  EXPECT_TRUE(bitmap_text_at(200, 100, "A", 7));
  EXPECT_TRUE(bitmap_text_at(200, 108, "B", 7));
  EXPECT_TRUE(bitmap_text_at(200, 116, "C", 7));  // "1t" alone is no line
  EXPECT_EQ(rip->drawing().region_line, 3);
}

TEST_F(RipTest, EndTextGivesBackTheGraphicsWindowAndPosition) {
  feed("\f!|THi" + begin_text(300, 200, 400, 250) + "|1t0Z|1E|TB\n");
  EXPECT_TRUE(bitmap_text_at(0, 0, "HiB", 7));
  EXPECT_TRUE(bitmap_text_at(300, 200, "Z", 7));
  EXPECT_EQ(rip->drawing().gw_left, 0);
  EXPECT_EQ(rip->drawing().gw_top, 0);
  EXPECT_EQ(rip->drawing().gw_right, 639);
  EXPECT_EQ(rip->drawing().gw_bottom, 349);
  // The region is the viewport until the end: text beyond it is clipped.
  feed("!" + begin_text(300, 260, 315, 300) + "|1t0ABCD|1E\n");
  EXPECT_TRUE(bitmap_text_at(300, 260, "AB", 7));
  EXPECT_TRUE(all_pixels(316, 260, 340, 267, 0));
}

}  // namespace
