// The ANSI and RIPscrip probes against terminals that answer, answer late,
// answer oddly, never answer, or hang up halfway through the answer.
#include <string>

#include "console/ui.h"
#include "pc/hardware.h"
#include "pc/core_internal.h"
#include "serial/serial.h"
#include "tests/door_console/door_fixture.h"

namespace {

using door_test::DoorSession;
using door_test::exit_code_of;
using door_test::now_ms;
using pc::testing::CallerLine;

const std::string kAnsiQuery = "\033[6n\b \b\b \b\b \b\b \b";
const std::string kRipQuery = "\033[!\b \b\b \b\b \b";

class Probe : public DoorSession {
 protected:
  void SetUp() override { reopen(); }
  void TearDown() override {
    OxCommClose();
    DoorSession::TearDown();
  }
  // A fresh machine with a caller at 2400 bps on COM1.
  void reopen() {
    OxCommClose();
    start_session({});
    caller_ = &pc::testing::attach_caller(1);
    connect(2400);
  }
  void connect(int32_t baud) {
    OxBaudRate = baud;
    OxCommOpen(1);
    OxCommSetPort(baud, 8, 0, 1);
  }
  // What the game would read next: the bytes still waiting on the line.
  std::string left_on_line() {
    std::string rest;
    while (OxCommKeyPressed()) rest += static_cast<char>(OxCommGetch());
    return rest;
  }

  CallerLine& caller() { return *caller_; }

 private:
  CallerLine* caller_ = nullptr;
};

TEST_F(Probe, LocalSessionAnswersAtOnceAndSendsNothing) {
  OxBaudRate = 0;
  OxRIPScrip = 1;
  EXPECT_EQ(OxDetectANSI(), 1);
  EXPECT_EQ(OxDetectRIPScrip(), 0);
  EXPECT_EQ(OxRIPScrip, 0);
  EXPECT_EQ(caller().sent(), "");
  EXPECT_EQ(now_ms(), 0);
}

TEST_F(Probe, AnsiTerminalAnswerIsSwallowedWhole) {
  caller().on_text(kAnsiQuery, "\033[12;40R");
  EXPECT_EQ(OxDetectANSI(), 1);
  EXPECT_EQ(caller().sent(), kAnsiQuery);
  EXPECT_EQ(left_on_line(), "");
  // One quiet second after the answer tells that it is complete.
  EXPECT_LT(now_ms(), 1500);
  EXPECT_EQ(OxAnsiColor, 1);
}

TEST_F(Probe, BytesTypedBeforeTheQueryAreNotTakenForTheAnswer) {
  caller().type("\033xyz");
  pc::delay(200);
  caller().on_text(kAnsiQuery, "\033[1;1R");
  EXPECT_EQ(OxDetectANSI(), 1);
  EXPECT_EQ(left_on_line(), "");

  caller().type("R");
  pc::delay(200);
  caller().clear_sent();
  EXPECT_EQ(OxDetectRIPScrip(), 0);
  EXPECT_EQ(caller().sent(), kRipQuery);
}

TEST_F(Probe, SilentTerminalCostsTheFullWaitBySpeed) {
  struct Case {
    int32_t baud;
    int64_t wait_ms;
  };
  for (const Case& c : {Case{2400, 3000}, Case{1200, 6000}, Case{300, 6000}, Case{19200, 3000}}) {
    connect(c.baud);
    // The wait is counted in clock() ticks of 1/18.2 s, so it may end up to
    // one tick before the whole seconds have passed.
    int64_t start = now_ms();
    EXPECT_EQ(OxDetectANSI(), 0) << c.baud;
    EXPECT_GE(now_ms() - start, c.wait_ms - 55) << c.baud;
    EXPECT_LT(now_ms() - start, c.wait_ms + 200) << c.baud;
    start = now_ms();
    EXPECT_EQ(OxDetectRIPScrip(), 0) << c.baud;
    EXPECT_GE(now_ms() - start, c.wait_ms - 55) << c.baud;
    EXPECT_LT(now_ms() - start, c.wait_ms + 200) << c.baud;
  }
}

TEST_F(Probe, AKeyWaitingOnTheLocalKeyboardDoesNotStopTheClock) {
  // The sysop pressed a key before the probe; the probe never reads local
  // keys, so it must still wait its three seconds and leave the key.
  pc::testing::script_key('x');
  EXPECT_EQ(OxDetectRIPScrip(), 0);
  EXPECT_GE(now_ms(), 3000 - 55);
  EXPECT_LT(now_ms(), 3200);
  EXPECT_EQ(UIKeyPressed(), 1);
  EXPECT_EQ(UIGetKey(), 'x');
}

TEST_F(Probe, LateAnswerCountsAsNoneAndIsLeftForTheGame) {
  caller().type("\033[1;1R", 3500);
  EXPECT_EQ(OxDetectANSI(), 0);
  EXPECT_LT(now_ms(), 3500);
  pc::delay(1000);
  EXPECT_EQ(left_on_line(), "\033[1;1R");
}

TEST_F(Probe, RipTerminalAnswersWithR) {
  struct Case {
    std::string reply;
    int result;
    std::string left;
  };
  const Case cases[] = {
      {"RIPSCRIP015400", 1, ""},
      {"XRIPSCRIP", 0, "RIPSCRIP"},  // the first byte was taken, the rest waits
      {"rIPSCRIP", 0, "IPSCRIP"},
  };
  for (const Case& c : cases) {
    reopen();
    caller().on_text(kRipQuery, c.reply);
    EXPECT_EQ(OxDetectRIPScrip(), c.result) << c.reply;
    EXPECT_EQ(OxRIPScrip, c.result) << c.reply;
    EXPECT_EQ(caller().sent(), kRipQuery);
    pc::delay(100);
    EXPECT_EQ(left_on_line(), c.left) << c.reply;
  }
}

TEST_F(Probe, AnsiAnswerThatDoesNotStartWithEscapeIsNoAnswer) {
  caller().on_text(kAnsiQuery, "1;1R");
  EXPECT_EQ(OxDetectANSI(), 0);
}

TEST_F(Probe, HangUpAtAnyByteOfTheAnswerEndsTheProgram) {
  const std::string answer = "\033[12;40R";
  for (int probe = 0; probe < 2; ++probe) {
    for (size_t bytes = 0; bytes <= answer.size(); ++bytes) {
      reopen();
      // The answer comes a byte every 100 ms from 500 ms on; the line
      // drops after `bytes` of them.
      std::string reply = probe == 0 ? answer : "R" + answer.substr(1);
      for (size_t i = 0; i < bytes; ++i)
        caller().type(reply.substr(i, 1), 500 + 100 * static_cast<int64_t>(i));
      int64_t drop_at = 550 + 100 * static_cast<int64_t>(bytes);
      caller().hang_up(drop_at);
      EXPECT_EQ(exit_code_of([&] { probe == 0 ? OxDetectANSI() : OxDetectRIPScrip(); }), 0)
          << probe << " after " << bytes;
      EXPECT_GE(now_ms(), drop_at);
      EXPECT_LT(now_ms(), drop_at + 200);
    }
  }
}

TEST_F(Probe, AnEndlessAnswerDoesNotHoldTheDoor) {
  std::string flood(3000, 'x');
  caller().on_text(kAnsiQuery, "\033" + flood);
  EXPECT_EQ(OxDetectANSI(), 1);
  // The probe has taken what an answer could be and left the rest.
  pc::delay(100);
  std::string rest = left_on_line();
  EXPECT_GT(rest.size(), 2000u);
  EXPECT_EQ(rest, std::string(rest.size(), 'x'));
}

// However slowly the answer comes, the probe takes it for two seconds
// after its first byte at most, and the sysop's F9 and a hang-up end the
// session at once meanwhile, also while the probe waits for its first byte.
TEST_F(Probe, ASlowAnswerNeitherHoldsTheProbeNorHidesTheSysopsKeys) {
  struct Case {
    const char* what;
    int64_t first_ms, step_ms;  // the answer's ESC, then a byte every step_ms
    int64_t f9_ms;              // 0: no F9
    int64_t ends_ms;            // the probe returns or the session ends
  };
  const Case cases[] = {
      {"a byte every 0.9 s", 500, 900, 0, 2500},
      {"a byte every 0.5 s", 500, 500, 0, 2500},
      {"F9 in the dripping", 500, 900, 1700, 1700},
      {"F9 before the first byte", 0, 0, 1200, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reopen();
    if (c.first_ms) {
      caller().type("\033", c.first_ms);
      for (int i = 1; i < 200; ++i) caller().type("1", c.first_ms + i * c.step_ms);
    }
    if (c.f9_ms) pc::testing::script_key(pc::key::kF9, c.f9_ms);
    int code = exit_code_of([] { EXPECT_EQ(OxDetectANSI(), 1); });
    EXPECT_EQ(code, c.f9_ms ? 0 : -1);
    EXPECT_GE(now_ms(), c.ends_ms);
    EXPECT_LT(now_ms(), c.ends_ms + 200);
  }
}

// A wait for the caller sleeps until the line brings a byte or the time is
// up: each of these waits seconds, and wakes fewer times than the timer
// ticks meanwhile, where a poll every millisecond would wake thousands.
TEST_F(Probe, WaitingForTheCallerSleepsInsteadOfPolling) {
  struct Case {
    const char* what;
    void (*script)(CallerLine&);
    int (*wait)();
    int result;
    int64_t ends_at_ms;  // virtual time, to within a tick
  };
  const Case cases[] = {
      {"a silent terminal", [](CallerLine&) {}, [] { return OxDetectANSI(); }, 0, 3000},
      {"an answer, then the second of silence that ends it",
       [](CallerLine& c) { c.type("\033[1;1R", 2000); }, [] { return OxDetectANSI(); }, 1, 3000},
      {"a local key waiting unread",
       [](CallerLine&) { pc::testing::script_key('x'); }, [] { return OxDetectRIPScrip(); }, 0, 3000},
      {"a byte late in a long wait", [](CallerLine& c) { c.type("A", 4500); },
       [] { return wait_remote_char(6); }, 'A', 4500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reopen();
    c.script(caller());
    uint64_t before = pc::idle_calls();
    int64_t start = now_ms();
    EXPECT_EQ(c.wait(), c.result);
    EXPECT_GE(now_ms(), start + c.ends_at_ms - 55);
    EXPECT_LT(now_ms(), start + c.ends_at_ms + 100);
    EXPECT_LT(pc::idle_calls() - before, static_cast<uint64_t>((now_ms() - start) * 182 / 10000))
        << "woke at least once a tick";
  }
}

TEST_F(Probe, WaitRemoteCharGivesTheByteOrMinusOne) {
  caller().type("\377", 1500);
  EXPECT_EQ(wait_remote_char(1), -1);
  EXPECT_EQ(wait_remote_char(2), 255);
  EXPECT_LT(now_ms(), 1700);
}

}  // namespace
