// A caller behind a modem on a serial device hangs up while the door sleeps
// toward a deadline a minute or more away (the next minute of silence, the
// chat's longest sleep). DCD dropping is no event on such a line, yet the
// session ends within a second of it, on either serial path.
#include "console/ui.h"
#include "pc/hardware.h"
#include "tests/door_startup/door_startup.h"

namespace door_startup {
namespace {

int64_t g_shutdown_began = -1;
void note_shutdown_begins() { g_shutdown_began = pc::now_ms(); }

struct Sleep {
  const char* what;
  void (*arrange)();  // before the door's next wait for a key
};

const Sleep kSleeps[] = {
    {"the key wait", [] {}},
    {"the sysop's chat", [] { pc::testing::script_key(pc::key::kF10, 2000); }},
};

TEST_F(DoorStartup, AHangUpBehindAModemEndsASleepingSessionWithinASecond) {
  constexpr int64_t kHangsUpAfter = 5500;
  for (bool fossil : {false, true}) {
    for (const Sleep& sleep : kSleeps) {
      SCOPED_TRACE(std::string(fossil ? "FOSSIL, " : "UART, ") + sleep.what);
      reset({.fossil = fossil, .behind_modem = true});
      bbs(door_cfg("ANSI", "0", fossil ? "FOSSIL" : "0"));
      ASSERT_EQ(start(), -1) << output();
      pc::atexit(note_shutdown_begins);
      g_shutdown_began = -1;
      caller->clear_sent();
      const int64_t begin = pc::now_ms();
      caller->hang_up(begin + kHangsUpAfter);
      sleep.arrange();
      // What the caller heard while still there (the chat's screen).
      std::string heard;
      pc::testing::at_time(begin + 3000, [&] { heard = caller->sent(); });

      EXPECT_EQ(run([] { OxGetch(); }), 0);
      EXPECT_GT(g_shutdown_began - begin, kHangsUpAfter);
      EXPECT_LE(g_shutdown_began - begin, kHangsUpAfter + 1000) << "seen within a second";
      EXPECT_EQ(caller->sent(), heard) << "nobody is there to hear the end";
      EXPECT_FALSE(caller->carrier());
      EXPECT_TRUE(caller->dtr()) << "the door does not hang up";
      EXPECT_EQ(serial_detail::driver.port_open, 0) << "the port is given back";
      expect_blank_local_screen();
    }
  }
}

}  // namespace
}  // namespace door_startup
