// Multitasker detection and time slicing on each host the machine can
// pretend to be. Giving up the processor shows on the virtual clock: an
// idle call runs it on to the next timer tick when nothing is waiting.
#include <gtest/gtest.h>

#include "console/multitasker.h"
#include "console/ui.h"
#include "pc/machine.h"
#include "pc/testing.h"

namespace {

struct HostCase {
  pc::Multitasker setting;
  int host;
  bool releases;  // timeslice gives up the processor
};

const HostCase kHosts[] = {
    {pc::Multitasker::kNone, MULTITASKER_NONE, false},
    {pc::Multitasker::kDesqview, MULTITASKER_DESQVIEW, true},
    {pc::Multitasker::kWindows, MULTITASKER_WINDOWS, true},
    {pc::Multitasker::kOs2, MULTITASKER_OS2_21, true},  // the machine says DOS 20.30
};

void boot(pc::Multitasker m) {
  pc::testing::MachineOptions o;
  o.multitasker = m;
  pc::testing::reset_machine(o);
}

TEST(Multitasker, ProbesFindTheHostAndTimesliceUsesIt) {
  for (const HostCase& h : kHosts) {
    SCOPED_TRACE(h.host);
    boot(h.setting);
    EXPECT_EQ(detect_multitasker(), h.host);
    int64_t t0 = pc::now_ms();
    timeslice();
    int64_t waited = pc::now_ms() - t0;
    if (h.releases) {
      EXPECT_GT(waited, 0);
      EXPECT_LE(waited, 56);  // up to the next timer tick, no longer
    } else {
      EXPECT_EQ(waited, 0);
    }
    EXPECT_TRUE(pc::interrupts_enabled());
  }
}

TEST(Multitasker, TimesliceReturnsAtOnceWhenAKeyWaits) {
  for (const HostCase& h : kHosts) {
    SCOPED_TRACE(h.host);
    boot(h.setting);
    detect_multitasker();
    pc::testing::script_key('k');
    int64_t t0 = pc::now_ms();
    timeslice();
    EXPECT_EQ(pc::now_ms(), t0);
    EXPECT_EQ(UIKeyPressed(), 1);
  }
}

TEST(Multitasker, WaitLoopNeverSpinsAndEndsOnTheKey) {
  // The door's key wait: poll the keyboard, give up the slice. Without a
  // multitasker the keyboard poll itself must give up the processor now
  // and then, or the loop would run a core hot.
  for (const HostCase& h : kHosts) {
    SCOPED_TRACE(h.host);
    boot(h.setting);
    detect_multitasker();
    pc::testing::script_key('k', 10000);
    long passes = 0;
    while (!UIKeyPressed()) {
      timeslice();
      ++passes;
      ASSERT_LT(passes, 1000000) << "the wait loop spins without the clock moving";
    }
    EXPECT_GE(pc::now_ms(), 10000);
    EXPECT_LT(pc::now_ms(), 10000 + 60);  // the key ends the wait at once
    // At most a run of polls per timer tick, not millions.
    EXPECT_LT(passes, 10000 / 54 * 70);
    EXPECT_EQ(UIGetKey(), 'k');
  }
}

}  // namespace
