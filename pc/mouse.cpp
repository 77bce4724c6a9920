// The mouse driver on INT 33h, functions 0-4. Position and buttons come
// from whoever reports them: the window backend, or a test.
#include "pc/core_internal.h"
#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

namespace {

struct Mouse {
  bool present = false;
  int x = 0, y = 0;
  int buttons = 0;
  int hide_count = -1;  // the driver's counter: shown when it is 0
};

Mouse g_mouse;

// Polls of function 3 in a row that found nothing new. A program that
// waits for a button in a loop of polls (as a DOS program does) gives the
// processor up after a few, so the wait costs nothing and the window (or
// a test's clock) moves on.
PollRun g_unchanged_polls;
int g_last_x = -1, g_last_y = -1, g_last_buttons = -1;
constexpr int kPollsBeforeIdle = 64;

void poll_point() {
  service_point(false);
  if (g_mouse.x == g_last_x && g_mouse.y == g_last_y && g_mouse.buttons == g_last_buttons) {
    g_unchanged_polls.add();
    if (g_unchanged_polls.reached(kPollsBeforeIdle)) {
      g_unchanged_polls.reset();
      poll_idle(false);
    }
  } else {
    g_unchanged_polls.reset();
  }
  g_last_x = g_mouse.x;
  g_last_y = g_mouse.y;
  g_last_buttons = g_mouse.buttons;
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
      return true;
    case 1:  // show the pointer
      if (g_mouse.hide_count < 0) ++g_mouse.hide_count;
      return true;
    case 2:  // hide the pointer
      --g_mouse.hide_count;
      return true;
    case 3:  // position and buttons
      poll_point();
      r.x.bx = static_cast<uint16_t>(g_mouse.buttons & 7);
      r.x.cx = static_cast<uint16_t>(g_mouse.x);
      r.x.dx = static_cast<uint16_t>(g_mouse.y);
      return true;
    case 4:  // set the position
      g_mouse.x = clamp(static_cast<int16_t>(r.x.cx), 0, kEgaWidth - 1);
      g_mouse.y = clamp(static_cast<int16_t>(r.x.dx), 0, kEgaHeight - 1);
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
  g_mouse.present = true;
  g_mouse.x = clamp(x, 0, kEgaWidth - 1);
  g_mouse.y = clamp(y, 0, kEgaHeight - 1);
  g_mouse.buttons = buttons & 7;
}

void mouse_remove() { g_mouse = Mouse{}; }

bool mouse_cursor_shown() { return g_mouse.present && g_mouse.hide_count >= 0; }

}  // namespace pc
