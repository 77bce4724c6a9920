// The mouse driver on INT 33h, functions 0-4. Position and buttons come
// from whoever reports them: the window backend, or a test.
#include <cassert>

#include "pc/core_internal.h"
#include "pc/graphics_hw.h"
#include "pc/machine.h"
#include "pc/state.h"

namespace pc {

namespace {

// What function 3 reports: the oldest unread button change, else the
// latest report.
Point next_point() {
  assert(machine.mouse.unread_count >= 0 && machine.mouse.unread_count <= kMaxUnread);
  if (machine.mouse.unread_count == 0) return machine.mouse.now;
  Point p = machine.mouse.unread[0];
  --machine.mouse.unread_count;
  for (int i = 0; i < machine.mouse.unread_count; ++i) machine.mouse.unread[i] = machine.mouse.unread[i + 1];
  return p;
}

// Polls of function 3 in a row that found nothing new. A program that
// waits for a button in a loop of polls (as a DOS program does) gives the
// processor up after a few, so the wait costs nothing and the window (or
// a test's clock) moves on. The sleep lasts to the next tick even while a
// key waits: such a loop does not read keys, and a key in the buffer
// would otherwise end every sleep at once.
constexpr int kPollsBeforeIdle = 64;

Point poll_point() {
  service_point(false);
  Point p = next_point();
  if (p.x == machine.mouse.last_x && p.y == machine.mouse.last_y && p.buttons == machine.mouse.last_buttons) {
    machine.mouse.unchanged_polls.add();
    if (machine.mouse.unchanged_polls.reached(kPollsBeforeIdle)) {
      machine.mouse.unchanged_polls.reset();
      poll_idle(true);
    }
  } else {
    machine.mouse.unchanged_polls.reset();
  }
  machine.mouse.last_x = p.x;
  machine.mouse.last_y = p.y;
  machine.mouse.last_buttons = p.buttons;
  return p;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool int33(REGS& r) {
  if (!machine.mouse.present) {
    // No driver: the reset leaves AX at 0 ("not installed") and no
    // buttons; the other functions change nothing.
    if (r.x.ax == 0) r.x.bx = 0;
    return true;
  }
  switch (r.x.ax) {
    case 0:  // reset
      r.x.ax = 0xFFFF;
      r.x.bx = 3;
      machine.mouse.hide_count = -1;
      machine.mouse.unread_count = 0;
      return true;
    case 1:  // show the pointer
      if (machine.mouse.hide_count < 0) ++machine.mouse.hide_count;
      return true;
    case 2:  // hide the pointer
      --machine.mouse.hide_count;
      return true;
    case 3: {  // position and buttons
      Point p = poll_point();
      r.x.bx = static_cast<uint16_t>(p.buttons & 7);
      r.x.cx = static_cast<uint16_t>(p.x);
      r.x.dx = static_cast<uint16_t>(p.y);
      return true;
    }
    case 4:  // set the position
      machine.mouse.now.x = clamp(static_cast<int16_t>(r.x.cx), 0, kEgaWidth - 1);
      machine.mouse.now.y = clamp(static_cast<int16_t>(r.x.dx), 0, kEgaHeight - 1);
      return true;
    default:
      return false;
  }
}

}  // namespace

void install_mouse_driver(const Settings&, bool) {
  machine.mouse = MouseState{};
  set_software_service(0x33, int33);
}

void mouse_report(int x, int y, int buttons) {
  Point p{clamp(x, 0, kEgaWidth - 1), clamp(y, 0, kEgaHeight - 1), buttons & 7};
  const Point& before = machine.mouse.unread_count ? machine.mouse.unread[machine.mouse.unread_count - 1] : machine.mouse.now;
  // A full queue keeps its oldest changes; the latest report is read once
  // they are, so the program still ends up with the buttons as they are.
  if (machine.mouse.present && p.buttons != before.buttons && machine.mouse.unread_count < kMaxUnread)
    machine.mouse.unread[machine.mouse.unread_count++] = p;
  machine.mouse.present = true;
  machine.mouse.now = p;
}

bool mouse_cursor_shown() {
  assert(machine.mouse.hide_count <= 0);  // shown at 0, and a show never counts past it
  return machine.mouse.present && machine.mouse.hide_count >= 0;
}

}  // namespace pc
