// Whole RIP screens of our own, drawn through the emulator and saved as
// PNG files in build/tests/rip-screens/ to be looked at; each also checks a
// few things anybody looking would see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics_hw.h"
#include "rip_fixture.h"

namespace {

using riptest::mega;
using riptest::RipTest;

// Corners are character cells counted from 0, right and bottom included, so the pixels they cover
// depend on size: rows 6 to 8 of a 14-pixel font are y 84 to 125.
std::string window(int left, int top, int right, int bottom, int wrap, int size) {
  return "!|w" + mega(left, 2) + mega(top, 2) + mega(right, 2) + mega(bottom, 2) + mega(wrap, 1) +
         mega(size, 1) + "\n";
}

class RipScreens : public RipTest {};

const char kSample[] = "Quorbit \x01\x02\x03\x04\x05\x06 0123456789 \xC9\xCD\xCB\xCD\xBB \xB0\xB1\xB2\xDB \x82\x85\x8A\x94\x9A\xE1\xE3\xEA";

TEST_F(RipScreens, TheFiveFonts) {
  std::string s = "\f";
  // Each window counts rows in its own font's height, and the five stack without overlapping: y
  // 0-39, 40-79, 84-125, 126-167 and 168-209. The 7-pixel fonts take 91 columns, 637 pixels, to
  // span the screen.
  s += window(0, 0, 79, 4, 1, 0) + "\033[1;37m8 x 8:  " + kSample + "\r\n\033[0;36mThe quick brown fox jumps over the lazy dog.\r\n";
  s += window(0, 5, 90, 9, 1, 1) + "\033[1;33m7 x 8:  " + kSample + "\r\n\033[0;33mThe quick brown fox jumps over the lazy dog.\r\n";
  s += window(0, 6, 79, 8, 1, 2) + "\033[1;32m8 x 14: " + kSample + "\r\n\033[0;32mThe quick brown fox jumps over the lazy dog.\r\n";
  s += window(0, 9, 90, 11, 1, 3) + "\033[1;35m7 x 14: " + kSample + "\r\n\033[0;35mThe quick brown fox jumps over the lazy dog.\r\n";
  s += window(0, 12, 39, 14, 1, 4) + "\033[1;31m16 x 14\r\n\033[0;37;44m Big letters \033[0m\r\n";
  // Every foreground on every background, in the 8 x 8 font below.
  s += window(0, 27, 79, 42, 1, 0);
  // Bit 3 of fore becomes the bold code, so 12 gives "1;34", bright blue in ANSI's numbering. The
  // leading 0 resets the colours first; without it bold would stay on from fore 15 into the next
  // row's dark colours.
  for (int back = 0; back < 8; ++back) {
    for (int fore = 0; fore < 16; ++fore)
      s += "\033[0;" + std::string(fore & 8 ? "1;" : "") + std::to_string(30 + (fore & 7)) + ";" +
           std::to_string(40 + back) + "m Ab ";
    s += "\r\n";
  }
  feed(s);
  rip->CursorOff();
  save("fonts");
  EXPECT_TRUE(cell_shows(0, 0, 0, '8', 15, 0));
  EXPECT_TRUE(cell_shows(2, 0, 84, '8', 10, 0));
  EXPECT_TRUE(cell_shows(4, 0, 168, '1', 12, 0));
}

TEST_F(RipScreens, AnAnsiMenuInTheEightByFourteenFont) {
  // The colour has to come after the clear, because ESC [ 2 J puts the default colours back.
  std::string s = window(0, 0, 79, 24, 1, 2) + "\033[2J\033[1;34m";
  s += "\033[3;20H\xC9" + std::string(38, '\xCD') + "\xBB";
  for (int r = 4; r < 12; ++r) s += "\033[" + std::to_string(r) + ";20H\xBA\033[38C\xBA";
  s += "\033[12;20H\xC8" + std::string(38, '\xCD') + "\xBC";
  s += "\033[5;30H\033[1;33mQ U O R B I T";
  s += "\033[7;24H\033[0;36m[\033[1;37mR\033[0;36m] Roll the die";
  s += "\033[8;24H\033[0;36m[\033[1;37mS\033[0;36m] Scores";
  s += "\033[9;24H\033[0;36m[\033[1;37mQ\033[0;36m] Quit";
  s += "\033[11;24H\033[0;37;41m Right: 3  Wrong: 1 \033[0m";
  s += "\033[24;1H\033[1;32mYour choice? ";
  feed(s);
  save("ansi_menu");
  EXPECT_TRUE(cell_shows(2, 19 * 8, 2 * 14, 0xC9, 9, 0));
  // ANSI row 11, column 24 counts from 1, hence 10 and 23 here. The cell is the space before
  // "Right", which shows only its red background.
  EXPECT_TRUE(cell_shows(2, 23 * 8, 10 * 14, ' ', 7, 4));
}

TEST_F(RipScreens, StrokedTextAndATextRegion) {
  std::string s = "\f!";
  const char* fonts[] = {"01", "02", "03", "04"};
  int y = 10;
  for (const char* f : fonts) {
    s += "|Y" + std::string(f) + "000400|@0A" + mega(y, 2) + "Stroked font " + f + " at size 4";
    y += 40;
  }
  s += "|Y01010200|@" + mega(612, 2) + mega(10, 2) + "Sideways";
  // In this 8 x 8 font the region's lines start at y 200, 208, 216 and 224. The left-justified one
  // has 14 characters and so covers x 300 to 411, which is why x 500 to 599 must be dark beside
  // it.
  s += "|Y00000100|1T" + mega(300, 2) + mega(200, 2) + mega(599, 2) + mega(260, 2) + "00";
  s += "|1t1Fully justified text|1t1spreads to the edge|1t0and a left one|1t1X|1E";
  s += "|Y00000200|@0A" + mega(300, 2) + "Double size bitmap\n";
  feed(s);
  save("stroked");
  // The justified lines reach the region's right edge (x 599) in their
  // letters' box; the left one stops well short.
  auto lit = [](int x0, int y0, int x1, int y1) {
    for (int yy = y0; yy <= y1; ++yy)
      for (int xx = x0; xx <= x1; ++xx)
        if (pc::ega_pixel(xx, yy)) return true;
    return false;
  };
  EXPECT_TRUE(lit(592, 200, 599, 215));
  EXPECT_FALSE(lit(500, 216, 599, 223));
  EXPECT_FALSE(lit(600, 200, 639, 260));
  EXPECT_TRUE(lit(10, 10, 300, 40));
}

TEST_F(RipScreens, AScrollingWindowOverAPattern) {
  std::string pattern = "\f";
  for (int r = 0; r < 43; ++r) pattern += "\033[0;" + std::to_string(31 + r % 7) + "m" + std::string(80, '\xB1');
  feed(pattern + "\n");
  rip->CursorOff();
  // Copied after the pattern's last line feed, so any scrolling that the pattern itself caused is
  // already in the copy.
  std::vector<uint8_t> before(640 * 350);
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) before[y * 640 + x] = pc::ega_pixel(x, y);
  // The form feed clears in the default colours and resets them, so the blue background is set
  // again for the text that follows.
  std::string s = window(10, 5, 69, 20, 1, 1) + "\033[0;37;44m\f\033[44m";
  // The 1951 characters fill 33 rows of 60 columns in a window of 16, so the text must scroll and
  // the cursor ends on the last row, 20 - 5 = 15.
  for (int i = 1; i <= 40; ++i) s += "Line " + std::to_string(i) + " of forty, scrolled up inside its window. ";
  feed(s);
  rip->CursorOff();
  save("scroll");
  // The window is x 70-489, y 40-167; the pattern around it is intact.
  int changed = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if ((x < 70 || x > 489 || y < 40 || y > 167) && pc::ega_pixel(x, y) != before[y * 640 + x]) ++changed;
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(rip->text_window().cursor_y, 15);
}

}  // namespace
