// The mouse driver on INT 33h.
#include <gtest/gtest.h>

#include <vector>

#include "pc/graphics_hw.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

pc::REGS mouse(uint16_t fn, uint16_t cx = 0, uint16_t dx = 0) {
  pc::REGS r{};
  r.x.ax = fn;
  r.x.cx = cx;
  r.x.dx = dx;
  pc::int86(0x33, &r, &r);
  return r;
}

TEST(Mouse, NotInstalledWithoutAWindow) {
  pc::testing::reset_machine();
  pc::REGS r = mouse(0);
  EXPECT_EQ(r.x.ax, 0);
  EXPECT_EQ(r.x.bx, 0);
  r = mouse(3);
  EXPECT_EQ(r.x.bx, 0);  // no buttons
}

TEST(Mouse, ReportsPositionAndButtons) {
  pc::testing::reset_machine();
  pc::mouse_report(123, 45, 0);
  pc::REGS r = mouse(0);
  EXPECT_EQ(r.x.ax, 0xFFFF);
  EXPECT_EQ(r.x.bx, 3);
  struct Case {
    int x, y, buttons;
    uint16_t bx, cx, dx;
  } cases[] = {
      {123, 45, 1, 1, 123, 45},
      {639, 349, 6, 6, 639, 349},
      {700, -5, 9, 1, 639, 0},  // clamped to the screen, three buttons
  };
  for (const Case& c : cases) {
    pc::mouse_report(c.x, c.y, c.buttons);
    r = mouse(3);
    EXPECT_EQ(r.x.bx, c.bx);
    EXPECT_EQ(r.x.cx, c.cx);
    EXPECT_EQ(r.x.dx, c.dx);
  }
  mouse(4, 10, 20);
  r = mouse(3);
  EXPECT_EQ(r.x.cx, 10);
  EXPECT_EQ(r.x.dx, 20);
  // A machine reset forgets the mouse.
  pc::testing::reset_machine();
  EXPECT_EQ(mouse(0).x.ax, 0);
}

TEST(Mouse, ButtonChangesBetweenTwoPollsAreReadInTurnWhereTheyHappened) {
  pc::testing::reset_machine();
  pc::mouse_report(0, 0, 0);
  mouse(0);
  // Press, drag, release, all before the program looks.
  pc::mouse_report(10, 20, 1);
  pc::mouse_report(30, 40, 1);
  pc::mouse_report(50, 60, 0);
  struct Read {
    uint16_t bx, cx, dx;
  } reads[] = {{1, 10, 20}, {0, 50, 60}, {0, 50, 60}};
  for (const Read& want : reads) {
    pc::REGS r = mouse(3);
    EXPECT_EQ(r.x.bx, want.bx);
    EXPECT_EQ(r.x.cx, want.cx);
    EXPECT_EQ(r.x.dx, want.dx);
  }
  // Many clicks while nobody reads: the first ones are kept, and the
  // program ends up with the buttons as they are.
  for (int i = 0; i < 20; ++i) {
    pc::mouse_report(i, 0, 1);
    pc::mouse_report(i, 0, 0);
  }
  pc::mouse_report(100, 100, 2);
  std::vector<uint16_t> buttons;
  for (int i = 0; i < 10; ++i) buttons.push_back(mouse(3).x.bx);
  EXPECT_EQ(buttons, (std::vector<uint16_t>{1, 0, 1, 0, 1, 0, 1, 0, 2, 2}));
  // A reset forgets changes not yet read.
  pc::mouse_report(5, 5, 1);
  pc::mouse_report(5, 5, 0);
  mouse(0);
  EXPECT_EQ(mouse(3).x.bx, 0);
}

TEST(Mouse, ShowAndHideCount) {
  pc::testing::reset_machine();
  pc::mouse_report(0, 0, 0);
  mouse(0);
  EXPECT_FALSE(pc::mouse_cursor_shown());  // hidden after a reset
  mouse(1);
  EXPECT_TRUE(pc::mouse_cursor_shown());
  mouse(1);  // showing twice does not need two hides
  mouse(2);
  EXPECT_FALSE(pc::mouse_cursor_shown());
  mouse(2);
  mouse(1);
  EXPECT_FALSE(pc::mouse_cursor_shown());  // two hides need two shows
  mouse(1);
  EXPECT_TRUE(pc::mouse_cursor_shown());
}

TEST(Mouse, WaitingForTheButtonInAPollLoopLetsTimePass) {
  // A program that waits for the button to come up by polling function 3
  // gets there: the polls give the processor up, so the window (here a
  // scripted release five seconds later) is looked at. A key that waits
  // meanwhile, which such a loop does not read, does not keep it awake.
  for (bool key_waiting : {false, true}) {
    SCOPED_TRACE(key_waiting ? "a key waiting" : "nothing else");
    pc::testing::reset_machine();
    pc::mouse_report(50, 60, 1);
    mouse(0);
    if (key_waiting) pc::testing::script_key('k', 1000);
    pc::testing::at_time(5000, [] { pc::mouse_report(50, 60, 0); });
    long start = pc::time();
    int polls = 0;
    while (mouse(3).x.bx & 1) ASSERT_LT(++polls, 1000000);
    EXPECT_GE(pc::time() - start, 5);
  }
}

// A loop that idles between its polls (a door watching the mouse while it
// waits for a key) is waiting politely already: the driver adds no sleep
// of its own, which would hold back a key the door had in hand.
TEST(Mouse, PollsBetweenIdleCallsAddNoSleep) {
  pc::testing::reset_machine();
  pc::mouse_report(50, 60, 0);
  mouse(0);
  pc::idle();
  uint32_t before = pc::bios_ticks();
  for (int i = 0; i < 200; ++i) {
    mouse(3);
    pc::idle();
  }
  EXPECT_EQ(pc::bios_ticks() - before, 200u);
}

}  // namespace
