// The mouse driver on INT 33h, functions 0-4. Position and buttons come
// from whoever reports them: the window backend, or a test.
#include "pc/core_internal.h"
#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

namespace {

struct Point {
  int x = 0, y = 0;
  int buttons = 0;
};

// A press or release the program has not read yet, where it happened. A
// click whose press and release both arrive between two polls of
// function 3 (a quick click, or a busy program) is read as the two in
// turn instead of being lost; motion between them does not queue.
constexpr int kMaxUnread = 8;

struct Mouse {
  bool present = false;
  Point now;  // the latest report
  Point unread[kMaxUnread];
  int unread_count = 0;
  int hide_count = -1;  // the driver's counter: shown when it is 0
};

Mouse g_mouse;

// What function 3 reports: the oldest unread button change, else the
// latest report.
Point next_point() {
  if (g_mouse.unread_count == 0) return g_mouse.now;
  Point p = g_mouse.unread[0];
  --g_mouse.unread_count;
  for (int i = 0; i < g_mouse.unread_count; ++i) g_mouse.unread[i] = g_mouse.unread[i + 1];
  return p;
}

// Polls of function 3 in a row that found nothing new. A program that
// waits for a button in a loop of polls (as a DOS program does) gives the
// processor up after a few, so the wait costs nothing and the window (or
// a test's clock) moves on. The sleep lasts to the next tick even while a
// key waits: such a loop does not read keys, and a key in the buffer
// would otherwise end every sleep at once.
PollRun g_unchanged_polls;
int g_last_x = -1, g_last_y = -1, g_last_buttons = -1;
constexpr int kPollsBeforeIdle = 64;

Point poll_point() {
  service_point(false);
  Point p = next_point();
  if (p.x == g_last_x && p.y == g_last_y && p.buttons == g_last_buttons) {
    g_unchanged_polls.add();
    if (g_unchanged_polls.reached(kPollsBeforeIdle)) {
      g_unchanged_polls.reset();
      poll_idle(true);
    }
  } else {
    g_unchanged_polls.reset();
  }
  g_last_x = p.x;
  g_last_y = p.y;
  g_last_buttons = p.buttons;
  return p;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool int33(REGS& r) {
  if (!g_mouse.present) {
    // No driver: the reset leaves AX at 0 ("not installed") and no
    // buttons; the other functions change nothing.
    if (r.x.ax == 0) r.x.bx = 0;
    return true;
  }
  switch (r.x.ax) {
    case 0:  // reset
      r.x.ax = 0xFFFF;
      r.x.bx = 3;
      g_mouse.hide_count = -1;
      g_mouse.unread_count = 0;
      return true;
    case 1:  // show the pointer
      if (g_mouse.hide_count < 0) ++g_mouse.hide_count;
      return true;
    case 2:  // hide the pointer
      --g_mouse.hide_count;
      return true;
    case 3: {  // position and buttons
      Point p = poll_point();
      r.x.bx = static_cast<uint16_t>(p.buttons & 7);
      r.x.cx = static_cast<uint16_t>(p.x);
      r.x.dx = static_cast<uint16_t>(p.y);
      return true;
    }
    case 4:  // set the position
      g_mouse.now.x = clamp(static_cast<int16_t>(r.x.cx), 0, kEgaWidth - 1);
      g_mouse.now.y = clamp(static_cast<int16_t>(r.x.dx), 0, kEgaHeight - 1);
      return true;
    default:
      return false;
  }
}

}  // namespace

void install_mouse_driver(const Settings&, bool) {
  g_mouse = Mouse{};
  g_unchanged_polls.reset();
  g_last_x = g_last_y = g_last_buttons = -1;
  set_software_service(0x33, int33);
}

void mouse_report(int x, int y, int buttons) {
  Point p{clamp(x, 0, kEgaWidth - 1), clamp(y, 0, kEgaHeight - 1), buttons & 7};
  const Point& before = g_mouse.unread_count ? g_mouse.unread[g_mouse.unread_count - 1] : g_mouse.now;
  // A full queue keeps its oldest changes; the latest report is read once
  // they are, so the program still ends up with the buttons as they are.
  if (g_mouse.present && p.buttons != before.buttons && g_mouse.unread_count < kMaxUnread)
    g_mouse.unread[g_mouse.unread_count++] = p;
  g_mouse.present = true;
  g_mouse.now = p;
}

void mouse_remove() { g_mouse = Mouse{}; }

bool mouse_cursor_shown() { return g_mouse.present && g_mouse.hide_count >= 0; }

}  // namespace pc
