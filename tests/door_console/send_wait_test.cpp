// Output that the caller holds back (XOFF, CTS down, a line that takes
// nothing) on both serial paths: the door goes on watching the sysop's
// keys, the time limit and the caller's silence, and ends the session
// the usual ways; nothing is lost while the caller is there.
#include <string>

#include "pc/hardware.h"
#include "serial/serial.h"
#include "tests/caller_holds.h"
#include "tests/door_console/door_fixture.h"

namespace {

using door_test::DoorSession;
using door_test::exit_code_of;
using door_test::now_ms;
using door_test::row_containing;
using pc::testing::CallerLine;
using pc::testing::script_key;

using pc::key::kF10;
using pc::key::kF6;
using pc::key::kF9;
using pc::key::kHome;

enum class Path { kUart, kFossil };

class SendWait : public DoorSession, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {}
  void TearDown() override {
    OxCommClose();
    DoorSession::TearDown();
  }

  // A fresh session at 2400 bps on COM1, with the door's end registered as
  // OxInitialize registers it, and the caller holding output back.
  CallerLine& held_session(const CallerHold& hold) {
    OxCommClose();
    pc::testing::MachineOptions options;
    options.fossil = GetParam() == Path::kFossil;
    start_session(options);
    CallerLine& caller = pc::testing::attach_caller(1);
    OxBaudRate = 2400;
    OxSerialPort = 1;
    if (options.fossil) EXPECT_EQ(OxDetectFOSSIL(), 1);
    OxCommOpen(1);
    OxCommSetPort(2400, 8, 0, 1);
    pc::atexit(door_shutdown);
    hold.hold(caller);
    return caller;
  }
};

INSTANTIATE_TEST_SUITE_P(Both, SendWait, ::testing::Values(Path::kUart, Path::kFossil),
                         [](const auto& info) {
                           return info.param == Path::kUart ? std::string("Uart") : std::string("Fossil");
                         });

TEST_P(SendWait, SysopQuitKeyEndsAHeldSessionAtOnce) {
  for (const CallerHold& h : kCallerHolds) {
    CallerLine& caller = held_session(h);
    script_key('x', 20000);  // a key before it must not hide it
    script_key(kF9, 30000);
    EXPECT_EQ(exit_code_of([] { OxPuts("Hello"); }), 0) << h.name;
    // The door's end pauses a second and writes nothing that would wait.
    EXPECT_GE(now_ms(), 31000) << h.name;
    EXPECT_LT(now_ms(), 31200) << h.name;
    EXPECT_EQ(caller.sent(), "") << h.name;
    EXPECT_EQ(row_containing("Hello"), 0) << h.name << ": the end clears the local screen";
  }
}

TEST_P(SendWait, ASilentCallerWhoHoldsOutputIsEndedAsInactive) {
  for (const CallerHold& h : kCallerHolds) {
    CallerLine& caller = held_session(h);
    // The end clears the screen: what it said is looked for as it went by.
    bool said = false;
    pc::testing::at_time(183500, [&said] {
      said = row_containing("Keyboard input time has expired!") != 0;
    });
    EXPECT_EQ(exit_code_of([] { OxPuts("Hello"); }), 0) << h.name;
    // Three counted minutes from the start of the wait, the message's
    // second and the end's second.
    EXPECT_GE(now_ms(), 185000) << h.name;
    EXPECT_LT(now_ms(), 186500) << h.name;
    EXPECT_TRUE(said) << h.name;
    EXPECT_EQ(caller.sent(), "") << h.name;
  }
}

TEST_P(SendWait, TheTimeLimitEndsAHeldSession) {
  for (const CallerHold& h : kCallerHolds) {
    held_session(h);
    OxMinutesLeft = 1;
    bool said = false;
    pc::testing::at_time(60500, [&said] { said = row_containing("Sorry, your time has expired!") != 0; });
    EXPECT_EQ(exit_code_of([] { OxPuts("Hello"); }), 0) << h.name;
    EXPECT_GE(now_ms(), 62000) << h.name;
    EXPECT_LT(now_ms(), 63500) << h.name;
    EXPECT_TRUE(said) << h.name;
  }
}

TEST_P(SendWait, SysopCommandsActDuringTheHoldAndOtherKeysWait) {
  for (const CallerHold& h : kCallerHolds) {
    CallerLine& caller = held_session(h);
    script_key('x', 10000);
    script_key(kF10, 20000);  // chat would write to the held line: later
    script_key(kF6, 100000);  // a command restarts the count of silence
    script_key(kHome, 100000);
    pc::testing::at_time(250000, [&caller, &h] { h.release(caller); });
    EXPECT_EQ(exit_code_of([] { OxPuts("Hello"); }), -1) << h.name;
    EXPECT_GE(now_ms(), 250000) << h.name;
    EXPECT_EQ(caller.sent(), "Hello") << h.name;
    EXPECT_EQ(OxMinutesLeft, 55) << h.name;
    EXPECT_EQ(help, 1) << h.name;
    EXPECT_EQ(chat, 0) << h.name;
    EXPECT_EQ(UIGetKey(), 'x') << h.name;
    EXPECT_EQ(UIGetKey(), kF10) << h.name;
  }
}

TEST_P(SendWait, TheEndWaitsOnlyAWhileForAHeldLine) {
  // The caller reads up to the prompt, then holds the line: the time
  // limit's message cannot go out, and the end gives it up after ten
  // seconds instead of waiting out the silence.
  for (const CallerHold& h : kCallerHolds) {
    CallerLine& caller = held_session(h);
    h.release(caller);
    OxMinutesLeft = 1;
    pc::testing::at_time(30000, [&caller, &h] { h.hold(caller); });
    EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0) << h.name;
    EXPECT_GE(now_ms(), 60000 + 10000) << h.name;
    EXPECT_LT(now_ms(), 60000 + 14000) << h.name;
    EXPECT_EQ(caller.sent(), "") << h.name;
  }
}

TEST_P(SendWait, LostCarrierDuringTheHoldDropsTheRestOfTheOutput) {
  for (const CallerHold& h : kCallerHolds) {
    CallerLine& caller = held_session(h);
    caller.hang_up(5000);
    EXPECT_EQ(exit_code_of([] { OxPuts("Hello"); }), -1) << h.name;
    EXPECT_GE(now_ms(), 5000) << h.name;
    EXPECT_LT(now_ms(), 5200) << h.name;
    EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0) << h.name;
    EXPECT_EQ(caller.sent(), "") << h.name;
  }
}

}  // namespace
