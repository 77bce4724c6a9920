// Mouse regions and hot keys as the sysop uses them: clicks and local keys
// go into the mouse key queue, and the door's key wait (OxGetch) reads the
// host commands back as keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/hardware.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip_fixture.h"
#include "serial/serial.h"

namespace {

using riptest::button;
using riptest::mega;
using riptest::megas;
using riptest::mouse_region;
using riptest::RipTest;
using riptest::Style;
using riptest::make_image;
using riptest::write_file;

constexpr int kMouseButton = 1024, kInvert = 2, kIcon = 128;

// Passes of the emulator's hold loop, and the most that a loop which gives
// the processor up between its mouse reads makes in the virtual time that
// passed: a loop that spins makes them without the clock moving at all.
int64_t g_hold_passes = 0;
int64_t g_hold_start_ms = 0;
bool g_hold_spun = false;
constexpr int64_t kMostPassesPerSecond = 4096;

int counted_hold(int first_pass) {
  if (first_pass) {
    g_hold_passes = 0;
    g_hold_start_ms = pc::now_ms();
  }
  int64_t seconds = (pc::now_ms() - g_hold_start_ms) / 1000;
  if (++g_hold_passes > kMostPassesPerSecond * (seconds + 1)) {
    g_hold_spun = true;
    return 0;
  }
  return wait_while_held(first_pass);
}

// A local door session with the RIPscrip emulator as its terminal and a
// mouse on the machine.
class Mouse : public RipTest {
 protected:
  void SetUp() override { start(true); }
  void TearDown() override {
    OxCommClose();
    stop();
  }

  void prepare() override {
    detect_multitasker();
    UIInitialize();
    long s = seconds_since_midnight();
    timeonh = static_cast<int16_t>(s / 3600);
    timeonm = static_cast<int16_t>(s / 60 % 60);
    timeons = static_cast<int16_t>(s % 60);
    rip_hold_handler = wait_while_held;
  }

  // The session becomes a remote one, with a caller on COM1.
  pc::testing::CallerLine& call() {
    pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
    OxBaudRate = 2400;
    OxSerialPort = 1;
    OxCommOpen(1);
    OxCommSetPort(2400, 8, 0, 1);
    return caller;
  }

  // A press and a release of the left button at (x, y), each seen by a
  // poll as the door's key wait makes them.
  void click(int x, int y) {
    pc::mouse_report(x, y, 1);
    rip->CheckForMouseHit();
    pc::mouse_report(x, y, 0);
    rip->CheckForMouseHit();
  }

  // The next n keys of the door's key wait.
  static std::string keys(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(OxGetch());
    return s;
  }

  // A button that registers a region, with a hot key and a host command.
  void mouse_button(int left, int top, int hotkey, int state, const std::string& host_command) {
    Style style;
    style.flags = kMouseButton;
    rip_line({style.command(), button(left, top, left + 40, top + 20, hotkey, state, "<>Go<>" + host_command)});
  }
};

TEST_F(Mouse, AClickQueuesTheHostCommandWithControlCharacters) {
  rip_line({mouse_region(100, 100, 200, 150, 0, 0, "HELP^M")});
  // The sysop presses the button over the region while the door waits.
  pc::mouse_report(150, 120, 1);
  EXPECT_EQ(keys(5), "HELP\r");
  // Holding the button down is one click, not a stream of them.
  pc::testing::script_key('x', pc::now_ms() + 1000);
  EXPECT_EQ(OxGetch(), 'x');
  EXPECT_EQ(rip->mbhit(), 0);
  // Let go and press again: a second click.
  pc::mouse_report(150, 120, 0);
  rip->CheckForMouseHit();
  pc::mouse_report(150, 120, 1);
  EXPECT_EQ(keys(5), "HELP\r");
  // A click whose press and release both come before the door looks,
  // away from where the pointer was before, is a click there.
  pc::mouse_report(10, 10, 0);
  rip->CheckForMouseHit();
  pc::mouse_report(160, 130, 1);
  pc::mouse_report(160, 130, 0);
  EXPECT_EQ(keys(5), "HELP\r");
}

TEST_F(Mouse, HostCommandsWithCarets) {
  struct Case {
    const char* command;
    std::string queued;
  } cases[] = {
      {"^c^[x", "\x03\x1bx"},
      {"A^", "A"},  // a caret at the end stands for nothing
      {"", ""},
      {"^^", "\x1e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    rip_line({"1K", mouse_region(0, 0, 50, 50, 0, 0, c.command)});
    click(10, 10);
    std::string got;
    while (rip->mbhit()) got += static_cast<char>(rip->getmb());
    EXPECT_EQ(got, c.queued);
  }
}

TEST_F(Mouse, OverlappingRegionsGiveTheFirstOne) {
  rip_line({mouse_region(0, 0, 100, 100, 0, 0, "A"), mouse_region(50, 50, 150, 150, 0, 0, "B")});
  struct Case {
    int x, y;
    std::string queued;
  } cases[] = {{75, 75, "A"}, {125, 125, "B"}, {100, 100, "A"}, {101, 101, "B"}, {0, 0, "A"}, {151, 150, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    click(c.x, c.y);
    std::string got;
    while (rip->mbhit()) got += static_cast<char>(rip->getmb());
    EXPECT_EQ(got, c.queued);
  }
  // Only the left button clicks.
  pc::mouse_report(75, 75, 2);
  rip->CheckForMouseHit();
  EXPECT_EQ(rip->mbhit(), 0);
}

TEST_F(Mouse, HotKeysAreTakenFromTheSysopsKeyboard) {
  mouse_button(10, 10, 'Q', 0, "QUIT^M");
  // Upper and lower case both press the button; the key itself is not
  // returned, the host command is.
  for (int key : {'q', 'Q'}) {
    pc::testing::script_key(key);
    EXPECT_EQ(keys(5), "QUIT\r");
  }
  pc::testing::script_key('w');
  EXPECT_EQ(OxGetch(), 'w');
}

TEST_F(Mouse, TheCallersKeysNeverPressAButton) {
  pc::testing::CallerLine& caller = call();
  mouse_button(10, 10, 'Q', 0, "QUIT^M");
  caller.type("q");
  EXPECT_EQ(OxGetch(), 'q');
  EXPECT_EQ(rip->mbhit(), 0);
}

TEST_F(Mouse, EnterPressesTheDefaultButtonAndAnyKeyTheFirstAnyKeyButton) {
  mouse_button(10, 10, 0, 0, "PLAIN");
  mouse_button(10, 60, 0, 2, "DEFAULT");
  pc::testing::script_key(13);
  EXPECT_EQ(keys(7), "DEFAULT");
  EXPECT_EQ(rip->mbhit(), 0);

  rip_line({"1K"});
  mouse_button(10, 10, 0, 0, "PLAIN");
  EXPECT_EQ(rip->CheckForKeyboardHit(13), 13) << "not a default button";
  mouse_button(10, 60, 255, 0, "FIRST");
  mouse_button(10, 110, 255, 0, "SECOND");
  pc::testing::script_key('z');
  EXPECT_EQ(keys(5), "FIRST");
  EXPECT_EQ(rip->mbhit(), 0);
  // A sysop command uses its key up; what the door offers then is no key
  // at all, which presses nothing.
  EXPECT_EQ(rip->CheckForKeyboardHit(0), 0);
  EXPECT_EQ(rip->mbhit(), 0);
}

TEST_F(Mouse, ThousandsOfKeysPassThroughTheRingInOrder) {
  rip_line({mouse_region(0, 0, 50, 50, 0, 0, "ABCDEFGHIJ")});
  std::string read;
  for (int i = 0; i < 103; ++i) {
    click(10, 10);
    read += keys(10);
  }
  ASSERT_EQ(read.size(), 1030u);
  for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], "ABCDEFGHIJ"[i % 10]) << "key " << i;
  EXPECT_EQ(rip->mouse_regions().queue_read(), rip->mouse_regions().queue() + 1030 % 1024);
  EXPECT_EQ(rip->mouse_regions().queue_write(), rip->mouse_regions().queue_read());
}

TEST_F(Mouse, AFullRingRefusesKeysInsteadOfLosingThem) {
  rip_line({mouse_region(0, 0, 50, 50, 0, 0, "ABCDEFGHIJ")});
  for (int i = 0; i < 110; ++i) click(10, 10);
  std::string got;
  while (rip->mbhit()) got += static_cast<char>(rip->getmb());
  ASSERT_EQ(got.size(), 1023u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], "ABCDEFGHIJ"[i % 10]) << "key " << i;
  // Room again once read.
  click(10, 10);
  EXPECT_EQ(keys(10), "ABCDEFGHIJ");
}

TEST_F(Mouse, KillMouseFieldsDropsTheRegionsAndTheKeysNotYetRead) {
  rip_line({mouse_region(0, 0, 50, 50, 0, 0, "LOST")});
  click(10, 10);
  ASSERT_EQ(rip->mbhit(), 1);
  rip_line({"1K"});
  EXPECT_EQ(rip->mbhit(), 0);
  EXPECT_EQ(rip->mouse_regions().count(), 0);
  click(10, 10);
  EXPECT_EQ(rip->mbhit(), 0);
}

TEST_F(Mouse, AtMost128Regions) {
  for (int i = 0; i < 130; ++i) rip_line({mouse_region(i, 0, i, 0, 0, 0, mega(i))});
  EXPECT_EQ(rip->mouse_regions().count(), 128);
  click(127, 0);
  EXPECT_EQ(keys(2), mega(127));
  click(128, 0);
  EXPECT_EQ(rip->mbhit(), 0);
  // A button is still drawn when the table is full, but registers nothing.
  Style style;
  style.flags = kMouseButton;
  style.surface = 4;
  rip_line({style.command(), button(200, 200, 210, 210, 'K', 0, "<>K<>KEY")});
  EXPECT_EQ(pixel(200, 200), 4);
  EXPECT_EQ(pixel(210, 210), 4);
  EXPECT_EQ(rip->CheckForKeyboardHit('k'), 'k');
}

TEST_F(Mouse, AnInvertingRegionShowsItselfInvertedWhileTheButtonIsHeld) {
  rip_line({"S0105|B" + megas({0, 0, 99, 99}), mouse_region(10, 10, 29, 19, 1, 0, "I")});
  int held = -1, outside = -1;
  int64_t t = pc::now_ms();
  pc::testing::at_time(t + 200, [&] {
    held = pixel(15, 15);
    outside = pixel(30, 15);
  });
  pc::testing::at_time(t + 400, [] { pc::mouse_report(15, 15, 0); });
  pc::mouse_report(15, 15, 1);
  rip->CheckForMouseHit();
  EXPECT_GE(pc::now_ms(), t + 400) << "the hit waits for the release";
  EXPECT_EQ(held, 15 - 5);
  EXPECT_EQ(outside, 5);
  EXPECT_TRUE(all_pixels(0, 0, 99, 99, 5));
  EXPECT_EQ(keys(1), "I");
}

TEST_F(Mouse, AnInvertingButtonInvertsItsWholeDrawnExtent) {
  Style style;
  style.flags = kMouseButton | kInvert | 512;  // with a bevel
  style.bevel = 2;
  style.surface = 1;
  style.bright = 9;
  style.dark = 1;
  style.corner = 9;
  rip_line({style.command(), button(20, 20, 40, 30, 0, 0, "<><>B")});
  std::vector<uint8_t> normal = screen();
  std::vector<uint8_t> held;
  int64_t t = pc::now_ms();
  pc::testing::at_time(t + 200, [&] { held = screen(); });
  pc::testing::at_time(t + 400, [] { pc::mouse_report(30, 25, 0); });
  pc::mouse_report(30, 25, 1);
  rip->CheckForMouseHit();
  ASSERT_FALSE(held.empty());
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inside = x >= 18 && x <= 42 && y >= 18 && y <= 32;
      ASSERT_EQ(held[y * 640 + x], inside ? 15 - normal[y * 640 + x] : normal[y * 640 + x]) << x << ", " << y;
    }
  EXPECT_EQ(screen(), normal);
}

TEST_F(Mouse, AResettingRegionClearsTheScreenAndTheTextWindow) {
  rip_line({"w" + megas({10, 5, 40, 10}) + "02", "S0104|B" + megas({0, 0, 639, 349}),
            mouse_region(0, 0, 639, 349, 0, 1, "")});
  feed("some text");
  click(300, 200);
  EXPECT_EQ(lit(), 0);
  EXPECT_EQ(rip->text_window().win_width, 80);
  EXPECT_EQ(rip->text_window().win_height, 43);
  EXPECT_EQ(rip->text_window().font_size, 0);
  feed("X");
  rip->CursorOff();
  EXPECT_GT(count(0, 0, 7, 7, 7), 0);
  EXPECT_EQ(lit(), count(0, 0, 7, 7, 7));
  // The regions are kept: another click clears again.
  EXPECT_EQ(rip->mouse_regions().count(), 1);
}

TEST_F(Mouse, WithoutAMouseClicksNeverHitButHotKeysWork) {
  stop();
  start(false);
  EXPECT_EQ(rip->mouse().present, 0);
  mouse_button(10, 10, 'G', 0, "GO");
  click(20, 20);
  EXPECT_EQ(rip->mbhit(), 0);
  pc::testing::script_key('g');
  EXPECT_EQ(keys(2), "GO");
}

TEST_F(Mouse, ThePointerIsShownOnlyWhileTheDoorWaits) {
  EXPECT_FALSE(pc::mouse_cursor_shown());
  bool shown_while_waiting = false;
  pc::testing::at_time(pc::now_ms() + 100, [&] { shown_while_waiting = pc::mouse_cursor_shown(); });
  pc::testing::script_key('k', pc::now_ms() + 200);
  EXPECT_EQ(OxGetch(), 'k');
  EXPECT_TRUE(shown_while_waiting);
  EXPECT_FALSE(pc::mouse_cursor_shown());
}

}  // namespace

namespace {

// The sysop holds the mouse button down on an inverting region while the
// door waits for the caller's key: whatever ends a key wait still ends the
// session, at its usual time and with its usual message, and a release
// still clicks.
TEST_F(Mouse, AHeldButtonHoldsNothingThatEndsTheSession) {
  using pc::testing::script_key;
  struct Case {
    const char* what;
    std::function<void(pc::testing::CallerLine&, int64_t t)> during;
    int minutes_left;
    int exit_code;        // -1: the session goes on, and these keys are read
    std::string keys;
    std::string message;  // what the caller is sent at the end
    int64_t least_ms, most_ms;  // when the wait is over, from the press
    int minutes_after;
  } cases[] = {
      {"a release", [](auto&, int64_t t) { pc::testing::at_time(t + 1000, [] { pc::mouse_report(15, 115, 0); }); },
       60, -1, "GO", "", 1000, 1100, 60},
      {"F7, then a release",
       [](auto&, int64_t t) {
         script_key(pc::key::kF7, t + 500);
         pc::testing::at_time(t + 1000, [] { pc::mouse_report(15, 115, 0); });
       },
       60, -1, "GO", "", 1000, 1100, 65},
      {"a key for the game, then a release",
       [](auto&, int64_t t) {
         script_key('x', t + 500);
         pc::testing::at_time(t + 1000, [] { pc::mouse_report(15, 115, 0); });
       },
       60, -1, "xGO", "", 1000, 1100, 60},
      {"the carrier drops", [](pc::testing::CallerLine& c, int64_t t) { c.hang_up(t + 1000); }, 60, 0, "", "",
       1000, 1100, 60},
      {"F9", [](auto&, int64_t t) { script_key(pc::key::kF9, t + 1000); }, 60, 0, "", "", 1000, 1100, 60},
      {"F9 behind a key for the game",
       [](auto&, int64_t t) {
         script_key('x', t + 500);
         script_key(pc::key::kF9, t + 1000);
       },
       60, 0, "", "", 1000, 1100, 60},
      {"three silent minutes", [](auto&, int64_t) {}, 60, 0, "", "Keyboard input time has expired!", 184000,
       185500, 60},
      {"the time used up", [](auto&, int64_t) {}, 2, 0, "", "Sorry, your time has expired!", 121000, 122500, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stop();
    start(true);
    rip_hold_handler = counted_hold;
    g_hold_spun = false;
    pc::testing::CallerLine& caller = call();
    OxMinutesLeft = static_cast<int16_t>(c.minutes_left);
    // Below the rows the closing message is written to.
    rip_line({"S0105|B" + megas({0, 100, 99, 199}), mouse_region(10, 110, 29, 119, 1, 0, "GO")});
    caller.clear_sent();
    int64_t t = pc::now_ms();
    int held = -1;
    pc::testing::at_time(t + 200, [&] { held = pixel(15, 115); });
    c.during(caller, t);
    // Let go at last, so that a hold which nothing ends fails the case
    // instead of hanging the test.
    pc::testing::at_time(t + 3600000, [] { pc::mouse_report(15, 115, 0); });
    pc::mouse_report(15, 115, 1);
    std::string keys;
    int code = pc::testing::exit_code_of([&] {
      keys += static_cast<char>(OxGetch());
      while (keys.size() < c.keys.size()) keys += static_cast<char>(OxGetch());
    });
    EXPECT_FALSE(g_hold_spun) << "the hold loop ran without letting time pass";
    EXPECT_EQ(held, 15 - 5) << "the region was not shown held";
    EXPECT_EQ(code, c.exit_code);
    EXPECT_GE(pc::now_ms() - t, c.least_ms);
    EXPECT_LT(pc::now_ms() - t, c.most_ms);
    EXPECT_TRUE(all_pixels(0, 100, 99, 199, 5)) << "the picture is not back";
    if (c.exit_code < 0) {
      EXPECT_EQ(keys, c.keys);
    } else {
      // The session ended without the game ever reading the command.
      EXPECT_EQ(rip->mbhit(), 0);
    }
    EXPECT_EQ(OxMinutesLeft, c.minutes_after);
    if (c.message.empty())
      EXPECT_EQ(caller.sent().find("expired"), std::string::npos) << caller.sent();
    else
      EXPECT_NE(caller.sent().find(c.message), std::string::npos) << caller.sent();
  }
}

// A held button is no activity of the caller's: the minutes the caller was
// silent before the sysop pressed it count on, and the session ends three
// silent minutes after the wait began, not three minutes after the press.
TEST_F(Mouse, AHoldPressedLateEndsTheSessionAtTheCallersIdleLimit) {
  for (int64_t press_after_ms : {1000, 120000, 175000}) {
    SCOPED_TRACE(press_after_ms);
    stop();
    start(true);
    pc::testing::CallerLine& caller = call();
    rip_line({"S0105|B" + megas({0, 100, 99, 199}), mouse_region(10, 110, 29, 119, 1, 0, "GO")});
    caller.clear_sent();
    int64_t t = pc::now_ms();
    int held = -1;
    pc::testing::at_time(t + press_after_ms, [] { pc::mouse_report(15, 115, 1); });
    pc::testing::at_time(t + press_after_ms + 200, [&] { held = pixel(15, 115); });
    pc::testing::at_time(t + 3600000, [] { pc::mouse_report(15, 115, 0); });
    int code = pc::testing::exit_code_of([] { OxGetch(); });
    EXPECT_EQ(held, 15 - 5) << "the region was not shown held";
    EXPECT_EQ(code, 0);
    EXPECT_GE(pc::now_ms() - t, 181000);
    EXPECT_LT(pc::now_ms() - t, 185500);
    EXPECT_NE(caller.sent().find("Keyboard input time has expired!"), std::string::npos) << caller.sent();
    EXPECT_EQ(rip->mbhit(), 0) << "the held region clicked";
  }
}

// Each kind of held feedback gives the hold up the same way: the picture
// as it was, and nothing clicked.
TEST_F(Mouse, AHoldGivenUpPutsThePictureBackAndClicksNothing) {
  Style button_style;
  button_style.flags = kMouseButton | kInvert;
  button_style.surface = 4;
  Style icon_style;
  icon_style.flags = kIcon | kMouseButton | kInvert;
  struct Case {
    const char* what;
    std::string commands;  // one RIP line
    int x, y;
  } cases[] = {
      {"an inverting region", "S0105|B" + megas({0, 0, 99, 99}) + "|" + mouse_region(10, 10, 29, 19, 1, 1, "R"), 15,
       15},
      {"an inverting button", button_style.command() + "|" + button(20, 20, 60, 40, 0, 0, "<>B<>B"), 30, 30},
      {"an icon button", icon_style.command() + "|" + button(50, 60, 0, 0, 0, 0, "FACE<><>F"), 55, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stop();
    start(true);
    write_file(icon_file("FACE.ICN"), make_image(12, 8, [](int x, int) { return x + 1; }));
    rip_line({c.commands});
    std::vector<uint8_t> before = screen();
    std::vector<uint8_t> held;
    int64_t t = pc::now_ms();
    pc::testing::at_time(t + 200, [&] { held = screen(); });
    // At the console, with a key for the game waiting behind the hold.
    rip_hold_handler = counted_hold;
    g_hold_spun = false;
    pc::testing::script_key('x', t + 300);
    pc::testing::script_key(pc::key::kF9, t + 400);
    pc::testing::at_time(t + 3600000, [&] { pc::mouse_report(c.x, c.y, 0); });
    pc::mouse_report(c.x, c.y, 1);
    EXPECT_EQ(pc::testing::exit_code_of([] { OxGetch(); }), 0);
    EXPECT_FALSE(g_hold_spun) << "the hold loop ran without letting time pass";
    EXPECT_LT(pc::now_ms() - t, 500);
    EXPECT_NE(held, before) << "not shown held";
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(rip->mbhit(), 0);
    EXPECT_EQ(rip->text_window().win_width, 80);
  }
}

}  // namespace
