#include <gtest/gtest.h>

#include "pc/hardware.h"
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
