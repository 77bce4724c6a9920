// The text cursor: an underline in colour 15 on the bottom pixel row of its
// cell, shown while text flows, hidden through RIP lines, and the RIP
// commands that show it or clear under it.
#include <gtest/gtest.h>

#include "rip_fixture.h"

namespace {

using riptest::RipTest;

TEST_F(RipTest, TheCursorUnderlinesItsCellAndLeavesNothingBehindWhenItMoves) {
  EXPECT_TRUE(all_pixels(0, 7, 7, 7, 15));
  EXPECT_TRUE(all_pixels(0, 0, 7, 6, 0));
  EXPECT_TRUE(all_pixels(8, 7, 15, 7, 0));
  feed("ab");
  EXPECT_TRUE(all_pixels(16, 7, 23, 7, 15));
  EXPECT_TRUE(cell_shows(0, 0, 0, 'a', 7, 0));
  EXPECT_TRUE(cell_shows(0, 8, 0, 'b', 7, 0));
  EXPECT_TRUE(all_pixels(24, 7, 639, 7, 0));
  feed("\r\n");
  EXPECT_TRUE(all_pixels(0, 15, 7, 15, 15));
  EXPECT_TRUE(all_pixels(16, 7, 23, 7, 0));
}

TEST_F(RipTest, TheCursorHasTheCellSizeOfTheFontAndFollowsTheWindow) {
  struct {
    const char* window;
    int x, y, w;
  } cases[] = {
      {"!|w0000271603\nabc", 21, 13, 7},    // 7 x 14: cell 3 is x 21-27
      {"!|w0200271600\n\r", 16, 7, 8},      // window left 2
      {"!|w0001101004\nxy", 32, 27, 16},    // 16 x 14, window top 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    feed("\f");
    feed(c.window);
    EXPECT_EQ(rip->text_window().cursor_shown, 1);
    EXPECT_TRUE(all_pixels(c.x, c.y, c.x + c.w - 1, c.y, 15));
    EXPECT_NE(pc::ega_pixel(c.x - 1, c.y), 15);
    EXPECT_NE(pc::ega_pixel(c.x + c.w, c.y), 15);
    feed("\n!|w0000271600\n");
  }
}

TEST_F(RipTest, ARipLineHidesTheCursorUntilTheNextText) {
  feed("ab\r\n!");
  EXPECT_TRUE(all_pixels(0, 15, 7, 15, 0));
  feed("|c01\n");
  EXPECT_TRUE(all_pixels(0, 15, 7, 15, 0));
  feed("x");
  EXPECT_TRUE(all_pixels(8, 15, 15, 15, 15));
}

TEST_F(RipTest, NoMoreShowsTheCursorInsideTheLine) {
  feed("ab\n!|#|");
  EXPECT_EQ(rip->text_window().cursor_shown, 1);
  EXPECT_TRUE(all_pixels(16, 15, 23, 15, 15));
  feed("\n");
  EXPECT_TRUE(all_pixels(16, 15, 23, 15, 15));
}

// After RIP_NO_MORE or RIP_ERASE_EOL has shown the cursor inside a line, a
// command that moves it or clears under it hides it first, so that no
// stale underline or background is left behind.
TEST_F(RipTest, CommandsAfterNoMoreLeaveNoStaleUnderline) {
  const char* moves[] = {"|g0505", "|H", "|w0000271601", "|e"};
  for (const char* move : moves) {
    SCOPED_TRACE(move);
    feed("\f!|w0000271600\nab\n!|#");
    feed("|");
    EXPECT_TRUE(all_pixels(16, 15, 23, 15, 15));
    feed(std::string(move) + "\nX");
    rip->CursorOff();
    EXPECT_TRUE(all_pixels(16, 15, 23, 15, 0)) << "underline left at the old place";
  }
}

TEST_F(RipTest, EraseWindowClearsToColourZeroAndHomesTheCursor) {
  feed("!");
  fill_screen(9);
  feed("|w0203050600\n\033[44;33mHello\r\nworld\n!|e|c01\n");
  EXPECT_EQ(rip->text_window().cursor_x, 0);
  EXPECT_EQ(rip->text_window().cursor_y, 0);
  EXPECT_TRUE(all_pixels(16, 24, 47, 55, 0));
  EXPECT_TRUE(all_pixels(0, 0, 639, 23, 9));
  EXPECT_TRUE(all_pixels(0, 56, 639, 349, 9));
  EXPECT_TRUE(all_pixels(0, 24, 15, 55, 9));
  EXPECT_TRUE(all_pixels(48, 24, 639, 55, 9));
  // The colours are still those of the text before.
  feed("Z");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 16, 24, 'Z', 6, 1));
}

}  // namespace
