// The ways a caller holds the door's output back, for tests of the waits
// that follow: an XOFF, CTS down, a line that takes nothing (a TCP receive
// window at zero). Each has its release.
#ifndef QUORBIT_TESTS_CALLER_HOLDS_H
#define QUORBIT_TESTS_CALLER_HOLDS_H

#include "pc/testing.h"

struct CallerHold {
  const char* name;
  void (*hold)(pc::testing::CallerLine&);
  void (*release)(pc::testing::CallerLine&);
};

inline const CallerHold kCallerHolds[] = {
    {"XOFF", [](pc::testing::CallerLine& c) { c.type("\x13"); },
     [](pc::testing::CallerLine& c) { c.type("\x11"); }},
    {"CTS down", [](pc::testing::CallerLine& c) { c.set_cts(false); },
     [](pc::testing::CallerLine& c) { c.set_cts(true); }},
    {"not reading", [](pc::testing::CallerLine& c) { c.set_reading(false); },
     [](pc::testing::CallerLine& c) { c.set_reading(true); }},
};

#endif  // QUORBIT_TESTS_CALLER_HOLDS_H
