// Every way the door ends once its port is open runs the shutdown once:
// the caller's windows reset first in a RIPscrip session, both screens
// cleared, the port given back, the line left up with DTR as it was, and
// every byte written before the end delivered.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "console/emulator.h"
#include "console/ui.h"
#include "pc/hardware.h"
#include "tests/door_startup/door_startup.h"

namespace door_startup {
namespace {

// The span of the exit handlers around the door's shutdown: one handler
// registered before OxInitialize runs after it, one registered after runs
// before it.
int64_t g_shutdown_began = -1, g_shutdown_ended = -1;
void note_shutdown_begins() { g_shutdown_began = pc::now_ms(); }
void note_shutdown_ended() { g_shutdown_ended = pc::now_ms(); }

using pc::key::kF9;
const std::string kClear = "\033[2J\033[H";
const std::string kLightGrey = "\033[0;37;40m";
// The last bytes to the caller: the terminal's own colours back.
const std::string kDefaultColours = "\033[0m";
const std::string kYellow = "\033[0;1;33;40m";

// One way to end a session. The act has to leave through the program's exit: if it merely
// returned, run() would give -1, which matches no code in kEndings.
struct Ending {
  const char* what;
  std::string minutes;                      // in the drop file
  std::function<void(pc::testing::CallerLine&)> act;
  int code;
  std::string last_words;  // sent just before the shutdown's own bytes
  bool carrier_lost = false;
};


const std::vector<Ending> kEndings = {
    {"farewell", "59",
     [](pc::testing::CallerLine&) {
       OxPrintf("Thanks for playing, %s!\n", OxUserFirstName);
       pc::exit(0);
     },
     0, "Thanks for playing, Ada!\n\r"},
    {"the sysop's quit key", "59",
     [](pc::testing::CallerLine&) {
       pc::testing::script_key(kF9, 5000);
       OxGetch();
     },
     0, ""},
    {"lost carrier", "59",
     [](pc::testing::CallerLine& caller) {
       // A moment on the machine's clock, not a delay from this call.
       caller.hang_up(5000);
       OxGetch();
     },
     0, "", true},
    {"three idle minutes", "59", [](pc::testing::CallerLine&) { OxGetch(); }, 0,
     kYellow + "\n\rKeyboard input time has expired!\n\r"},
    {"time used up", "1", [](pc::testing::CallerLine&) { OxGetch(); }, 0,
     kYellow + "\n\rSorry, your time has expired!\n\r"},
    {"a fatal error", "59",
     [](pc::testing::CallerLine&) {
       pc::testing::allow_allocations(0);
       UIWinOpen(5, 10, 12, 60, 1, 0x1F);
     },
     1, ""},
};

class Endings : public DoorStartup, public ::testing::WithParamInterface<std::string> {};

// The parameter is the emulation line of DOOR.CFG. Six endings under three emulations make
// eighteen sessions.
INSTANTIATE_TEST_SUITE_P(Sessions, Endings, ::testing::Values("ANSI", "RIP", "FULLRIP"));

TEST_P(Endings, EachRunsTheShutdownOnce) {
  const bool rip = GetParam() != "ANSI";
  const std::string shutdown_bytes = (rip ? "!|*\r\n\r" : "") + kClear + kLightGrey + kDefaultColours;
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.what);
    reset();
    bbs(door_cfg(GetParam()), {.minutes = e.minutes});
    if (rip) caller->on_text(kRipQuery, "RIPSCRIP015400");
    pc::atexit(note_shutdown_ended);
    ASSERT_EQ(start(), -1) << output();
    ASSERT_EQ(OxEmulatorType, GetParam() == "FULLRIP" ? 2 : rip ? 1 : 0);
    pc::atexit(note_shutdown_begins);
    caller->clear_sent();
    g_shutdown_began = g_shutdown_ended = -1;

    EXPECT_EQ(run([&] { e.act(*caller); }), e.code);
    pc::testing::allow_allocations(-1);

    EXPECT_EQ(caller->sent(), e.carrier_lost ? "" : e.last_words + shutdown_bytes);
    EXPECT_EQ(serial_detail::driver.port_open, 0) << "the port is given back";
    EXPECT_TRUE(caller->dtr()) << "DTR is left up";
    EXPECT_EQ(caller->carrier(), !e.carrier_lost) << "the door does not hang up";
    expect_blank_local_screen();
    EXPECT_FALSE(pc::graphics_active()) << "the local screen is back in text mode";
    EXPECT_GE(g_shutdown_began, 0);
    EXPECT_GE(g_shutdown_ended - g_shutdown_began, 1000) << "the shutdown's one-second pause";
    EXPECT_LT(g_shutdown_ended - g_shutdown_began, 2000) << "the shutdown ran more than once";
  }
}

TEST_F(DoorStartup, LostCarrierDuringTheRipProbeGivesThePortBack) {
  bbs(door_cfg("FULLRIP"));
  caller->hang_up(1000);
  pc::atexit(note_shutdown_ended);
  g_shutdown_ended = -1;
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(caller->sent(), kRipQuery) << "no emulator yet, so no reset and no clearing";
  EXPECT_EQ(Terminal, nullptr);
  EXPECT_EQ(serial_detail::driver.port_open, 0);
  EXPECT_TRUE(caller->dtr());
  expect_blank_local_screen();
  EXPECT_GE(g_shutdown_ended, 2000) << "the shutdown's pause still comes first";
}

TEST_F(DoorStartup, NoCarrierAtTheStartIsToldToTheSysopAndEndsTheRun) {
  bbs(door_cfg("ANSI"));
  caller->set_cts(false);
  caller->hang_up();
  EXPECT_EQ(start(), -1);
  EXPECT_EQ(run([] { OxGetch(); }), 0) << "the first wait ends the run";
  EXPECT_NE(pc::testing::console_output().find(
                "\376 No carrier on COM1: the caller has hung up, or the port has no line.\a\a\n"),
            std::string::npos);
  EXPECT_EQ(caller->sent(), "");
  EXPECT_EQ(serial_detail::driver.port_open, 0);
}

TEST_F(DoorStartup, EveryByteWrittenReachesTheCallerBeforeTheEnd) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  pc::testing::attach_fd_line(1, fds[0]);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[1], buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
  });
  bbs(door_cfg());
  std::string farewell;
  int code = start();
  if (code == -1) {
    code = run([&] {
      for (int i = 0; i < 3000; ++i) OxPrintf("Line %04d of a long farewell to the caller.\n", i);
      pc::exit(0);
    });
  }
  for (int i = 0; i < 3000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "Line %04d of a long farewell to the caller.\n\r", i);
    farewell += line;
  }
  reset();  // the machine lets go of the line: the caller sees its end
  reader.join();
  ::close(fds[1]);
  EXPECT_EQ(code, 0) << output();
  EXPECT_EQ(received, farewell + kClear + kLightGrey + kDefaultColours);
}

}  // namespace
}  // namespace door_startup
