#include <gtest/gtest.h>

#include "pc/hardware.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

TEST(VirtualClock, TicksAndSecondsFollowOneSource) {
  pc::testing::reset_machine();
  long t0 = pc::time();
  uint32_t k0 = pc::bios_ticks();
  pc::sleep(180);
  EXPECT_EQ(pc::time() - t0, 180);
  // 18.2 ticks a second: three minutes are 3276 or 3277 ticks.
  uint32_t dk = pc::bios_ticks() - k0;
  EXPECT_GE(dk, 3276u);
  EXPECT_LE(dk, 3278u);
  EXPECT_NEAR(static_cast<double>(pc::clock()), 180 * 18.2, 1.0);
  // The BIOS data area word at 0040:006C follows the same count.
  EXPECT_EQ(pc::peek(pc::kBdaSegment, pc::kBdaTicks), static_cast<uint16_t>(pc::bios_ticks()));
}

TEST(VirtualClock, ScriptedKeyArrivesAtItsTime) {
  pc::testing::reset_machine();
  pc::testing::script_key('x', 5000);
  pc::REGS r{};
  r.h.ah = 0x00;
  pc::int86(0x16, &r, &r);  // waits for the key
  EXPECT_EQ(r.h.al, 'x');
  EXPECT_GE(pc::time() - pc::testing::MachineOptions{}.start_epoch, 5);
}

TEST(VirtualClock, DelayWaitsItsTimeWhileAKeyWaitsUnread) {
  pc::testing::reset_machine();
  pc::testing::script_key('x');
  pc::delay(1000);
  EXPECT_EQ(pc::time() - pc::testing::MachineOptions{}.start_epoch, 1);
  EXPECT_TRUE(pc::key_waiting()) << "the key is still there for the program";
}

// An idle call ends at the next tick unless the program has said what it
// waits for: then it sleeps until that second or until input comes, and
// the clock the program reads has jumped forward on waking, never lagging.
TEST(VirtualClock, AnIdleCallSleepsToTheProgramsDeadline) {
  struct Case {
    const char* what;
    long wake_in;     // seconds to the deadline given, 0 for none
    int64_t key_at;   // machine ms of a key, -1 for none
    int64_t ends_at;  // machine ms the call returns at, -1 for the next tick
  };
  const Case cases[] = {
      {"no deadline: the next tick", 0, -1, -1},
      {"a deadline 30 s away", 30, -1, 30000},
      {"a key first", 30, 5000, 5000},
      {"a deadline already past: the next tick", -3, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::testing::reset_machine();
    long t0 = pc::time();
    uint16_t k0 = static_cast<uint16_t>(pc::bios_ticks());
    if (c.key_at >= 0) pc::testing::script_key('k', c.key_at);
    if (c.wake_in != 0) pc::wake_at(t0 + c.wake_in);
    pc::idle();
    // The tick count in the BIOS data area, read as a program reads it.
    uint16_t ticks = static_cast<uint16_t>(pc::peek(pc::kBdaSegment, pc::kBdaTicks) - k0);
    if (c.ends_at < 0) {
      EXPECT_GT(pc::now_ms(), 0);
      EXPECT_LE(pc::now_ms(), 55);
      EXPECT_EQ(ticks, 1);
    } else {
      EXPECT_EQ(pc::now_ms(), c.ends_at);
      EXPECT_EQ(pc::time() - t0, c.ends_at / 1000);
      EXPECT_NEAR(ticks, c.ends_at * 18.2065 / 1000, 1.0) << "18.2 a second, all of them at once";
    }
    EXPECT_EQ(pc::key_waiting(), c.key_at >= 0);
  }
  // The deadline is for one call: the next one waits for the tick again.
  pc::testing::reset_machine();
  pc::wake_at(pc::time() + 30);
  pc::idle();
  int64_t woke = pc::now_ms();
  pc::idle();
  EXPECT_LE(pc::now_ms() - woke, 55);
}

TEST(Keyboard, PresentWhileKeysCanStillCome) {
  pc::testing::reset_machine();
  EXPECT_FALSE(pc::keyboard_present()) << "headless, nothing scripted";
  pc::testing::script_key('x', 500);
  EXPECT_TRUE(pc::keyboard_present()) << "a key is yet to come";
  pc::delay(600);
  EXPECT_TRUE(pc::keyboard_present()) << "the key waits in the buffer";
  pc::REGS r{};
  r.h.ah = 0x00;
  pc::int86(0x16, &r, &r);
  EXPECT_FALSE(pc::keyboard_present());
}

// A keyboard poll in a loop with no multitasker call gives up the
// processor itself now and then; a loop that idles between polls is
// already waiting politely and gets no extra sleep from the poll, which
// would hold back a caller's key the program had in hand.
TEST(Keyboard, OnlyAPollThatNeverIdlesSleepsOnItsOwn) {
  pc::testing::reset_machine();
  pc::REGS r{};
  uint32_t k0 = pc::bios_ticks();
  for (int i = 0; i < 640; ++i) {
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
  }
  EXPECT_GE(pc::bios_ticks() - k0, 9u) << "a bare polling loop lets time pass";
  pc::idle();
  k0 = pc::bios_ticks();
  for (int i = 0; i < 200; ++i) {
    r.h.ah = 0x01;
    pc::int86(0x16, &r, &r);
    pc::idle();
  }
  EXPECT_EQ(pc::bios_ticks() - k0, 200u) << "one tick per idle call, none added by the poll";
}

TEST(ProgramExit, RunsHandlersLastFirstThenThrows) {
  pc::testing::reset_machine();
  static std::string order;
  order.clear();
  pc::atexit([] { order += "a"; });
  pc::atexit([] { order += "b"; });
  try {
    pc::exit(3);
    FAIL();
  } catch (const pc::testing::ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(order, "ba");
}

}  // namespace
