// OxHangUp: DTR down until the carrier goes, for at most ten seconds; a
// modem that keeps the line gets its escape and ATH0; DTR is up again
// afterwards either way.
#include "tests/door_startup/door_startup.h"

namespace door_startup {
namespace {

struct HangUpCase {
  const char* what;
  std::vector<std::string> args;
  bool carrier_before = true;
  bool hang_up_on_dtr = false;
  int64_t modem_hangs_up_at = -1;  // ms after the call, -1: never
  std::string sent;
  int64_t returns_after_ms;
  bool dtr_down_while_waiting;  // seen 100 ms after the call
  bool carrier_after;
};

TEST_F(DoorStartup, HangUp) {
  // The modem string: 1.5 s, "+++" with 50 ms after each, 1.5 s, then
  // "ATH0" and CR with 50 ms after each: 3.45 s.
  const std::vector<HangUpCase> cases = {
      // The carrier goes at once: that DTR went down shows in the carrier.
      {"the modem hangs up on DTR", {"DOOR.CFG"}, true, true, -1, "", 0, false, false},
      {"the modem needs ATH0", {"DOOR.CFG"}, true, false, 14000, "+++ATH0\r", 14000, true, false},
      {"the modem keeps the line", {"DOOR.CFG"}, true, false, -1, "+++ATH0\r", 23450, true, true},
      {"the carrier is already gone", {"DOOR.CFG"}, false, false, -1, "", 0, false, false},
      {"a local session", {"DOOR.CFG", "LOCAL"}, true, false, -1, "", 0, false, true},
  };
  for (const HangUpCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    bbs(door_cfg());
    pc::testing::script_keys("Ada\r");
    ASSERT_EQ(start(c.args), -1) << output();
    caller->clear_sent();
    caller->hang_up_on_dtr(c.hang_up_on_dtr);
    caller->set_carrier(c.carrier_before);
    int64_t begin = pc::now_ms();
    if (c.modem_hangs_up_at >= 0) caller->hang_up(begin + c.modem_hangs_up_at);
    bool dtr_down = false;
    pc::testing::at_time(begin + 100, [&] { dtr_down = !caller->dtr(); });

    EXPECT_EQ(run([] { OxHangUp(); }), -1);
    int64_t took = pc::now_ms() - begin;
    // The ten seconds are counted in clock ticks, so they may end a tick
    // early or late.
    EXPECT_NEAR(static_cast<double>(took), static_cast<double>(c.returns_after_ms), 120.0);
    EXPECT_EQ(caller->sent(), c.sent);
    EXPECT_EQ(dtr_down, c.dtr_down_while_waiting);
    EXPECT_TRUE(caller->dtr()) << "DTR is up again afterwards";
    EXPECT_EQ(caller->carrier(), c.carrier_after);
    EXPECT_EQ(serial_detail::driver.port_open, 1) << "hanging up does not close the port";
  }
}

}  // namespace
}  // namespace door_startup
