// The window backend, on SDL's dummy video driver: keys and the mouse as
// the program gets them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/host/window.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

// Checks how host keys, mouse positions and screen sizes turn into what a DOS program would see.
// The plain tests call the pure conversion functions with tables of expected values. The fixture
// tests the whole path instead: SDL events are pushed to the queue, the display's service call
// takes them in, and the results are read back through interrupts 16h and 33h. A fresh machine
// must exist before the display is created.
SDL_Keysym key(SDL_Keycode sym, uint16_t mod = 0) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  return k;
}

TEST(WindowKeys, BiosCodesOfKeysWithoutText) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    // Expected code: 0 when the key gives none here, below 256 for a plain character, otherwise
    // 256 plus the scan code. F1 is 315 = 256 + 0x3B, the same 0x3B that the event test finds in
    // the high byte of AX.
    int code;
  } cases[] = {
      {SDLK_F1, 0, 315},          {SDLK_F10, 0, 324},
      {SDLK_F1, KMOD_LSHIFT, 256 + 0x54}, {SDLK_F2, KMOD_LCTRL, 256 + 0x5F},
      {SDLK_F3, KMOD_LALT, 256 + 0x6A},   {SDLK_F12, 0, 256 + 0x86},
      {SDLK_HOME, 0, 327},        {SDLK_UP, 0, 328},
      {SDLK_PAGEUP, 0, 329},      {SDLK_LEFT, 0, 331},
      {SDLK_RIGHT, 0, 333},       {SDLK_END, 0, 335},
      {SDLK_DOWN, 0, 336},        {SDLK_PAGEDOWN, 0, 337},
      {SDLK_INSERT, 0, 338},      {SDLK_DELETE, 0, 339},
      {SDLK_KP_8, 0, 328},        {SDLK_KP_8, KMOD_NUM, 0},  // a digit as text
      {SDLK_d, KMOD_LALT, 288},   {SDLK_a, KMOD_RALT, 256 + 0x1E},
      {SDLK_x, KMOD_LALT, 256 + 0x2D}, {SDLK_1, KMOD_LALT, 256 + 0x78},
      {SDLK_c, KMOD_LCTRL, 3},    {SDLK_z, KMOD_RCTRL, 26},
      {SDLK_RETURN, 0, 13},       {SDLK_KP_ENTER, 0, 13},
      {SDLK_BACKSPACE, 0, 8},     {SDLK_ESCAPE, 0, 27},
      {SDLK_TAB, 0, 9},           {SDLK_TAB, KMOD_LSHIFT, 256 + 0x0F},
      {SDLK_a, 0, 0},             {SDLK_a, KMOD_LSHIFT, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::window_key_code(key(c.sym, c.mod)), c.code)
        << SDL_GetKeyName(c.sym) << " mod " << c.mod;
}

TEST(WindowKeys, MousePositionOnTheEgaScreen) {
  int x, y;
  pc::window_mouse_position(0, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The 480 window rows are squeezed into 350 while columns stay as they are: 479 * 350 / 480 is
  // 349.27, cut to 349, and 240 gives exactly 175.
  pc::window_mouse_position(639, 479, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 349);
  pc::window_mouse_position(320, 240, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 175);
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this variable when its video starts, so it has to be set before the display is
    // created.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    pc::testing::reset_machine();
    display_ = pc::create_window_display(pc::settings());
    if (!display_) GTEST_SKIP() << "SDL dummy video driver not available";
  }
  void TearDown() override {
    delete display_;
    unsetenv("SDL_VIDEODRIVER");
  }
  static uint16_t read_key() {
    pc::REGS r{};
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    // Function 1 only looks, and sets the zero flag (0x40) when no key waits. Returning here
    // matters because function 0 below would wait for one.
    if (r.x.flags & 0x40) return 0;
    r.h.ah = 0x00;
    pc::int86(0x16, &r, &r);
    return r.x.ax;
  }
  pc::Display* display_ = nullptr;
};

TEST(WindowKeys, PointsOnTheBarsOfAResizedWindowAreAtTheNearestEdge) {
  int x, y;
  // Scaling alone would put row 500 at 364, off the 350-line screen, so results are held to 0..639
  // and 0..349.
  pc::window_mouse_position(-30, 500, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 349);
  pc::window_mouse_position(900, -1, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 0);
}

TEST(WindowSize, TheLargestWholeMultipleOf640By480ThatFits) {
  struct Case {
    int usable_w, usable_h, w, h;
  } cases[] = {
      {1024, 768, 640, 480},    // a 1024 x 768 screen
      {1024, 740, 640, 480},    // less a panel
      {1920, 1050, 1280, 960},  // full HD less a panel
      {1280, 959, 640, 480},    // one row short of twice
      {2560, 1440, 1920, 1440},
      {3840, 2160, 2560, 1920},
      {640, 480, 640, 480},
      {600, 600, 600, 450},     // smaller than the frame: 4:3 inside
      {800, 400, 533, 399},
  };
  for (const Case& c : cases) {
    int w, h;
    // When not even one frame fits, the size is cut down in whole pixels: 400 rows allow 533
    // columns, and 533 * 3 / 4 gives 399 rows.
    pc::window_size_for(c.usable_w, c.usable_h, &w, &h);
    EXPECT_EQ(w, c.w) << c.usable_w << " x " << c.usable_h;
    EXPECT_EQ(h, c.h) << c.usable_w << " x " << c.usable_h;
    EXPECT_LE(w, c.usable_w);
    EXPECT_LE(h, c.usable_h);
  }
}

TEST_F(Window, EventsBecomeKeysAndMouseReports) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym = key(SDLK_F1);
  SDL_PushEvent(&e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // One text event carries four UTF-8 characters of one to four bytes, so each must be decoded
  // separately.
  std::strcpy(t.text.text, "a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80");  // a é ─ and an emoji
  SDL_PushEvent(&t);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 320;
  m.motion.y = 240;
  SDL_PushEvent(&m);
  EXPECT_TRUE(display_->input_pending());
  display_->service(true);
  EXPECT_EQ(read_key(), 0x3B00);  // F1: scan code, no character
  EXPECT_EQ(read_key() & 0xFF, 'a');
  EXPECT_EQ(read_key() & 0xFF, 0x82);  // é in code page 437
  EXPECT_EQ(read_key() & 0xFF, 0xC4);  // ─
  // Zero also shows that the queue is empty, so the emoji left no substitute key behind.
  EXPECT_EQ(read_key(), 0);            // the emoji has no CP437 character
  pc::REGS r{};
  r.x.ax = 0;
  pc::int86(0x33, &r, &r);
  EXPECT_EQ(r.x.ax, 0xFFFF);  // the driver is there while the window is
  r.x.ax = 3;
  pc::int86(0x33, &r, &r);
  EXPECT_EQ(r.x.cx, 320);
  EXPECT_EQ(r.x.dx, 175);
  // Drawing both screens works whatever mode is on.
  display_->refresh(true);
  int d = pc::EGA, mode = pc::EGAHI;
  pc::initgraph(&d, &mode, "");
  pc::bar(0, 0, 100, 100);
  display_->refresh(true);
  pc::closegraph();
  display_->refresh(true);
}

}  // namespace
