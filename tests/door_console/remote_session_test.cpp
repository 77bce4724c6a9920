// A remote session with a scripted caller on COM1: what reaches the caller
// byte for byte, what reaches the local screen, and how the line's input,
// carrier and silence drive the key wait.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/hardware.h"
#include "serial/serial.h"
#include "tests/door_console/door_fixture.h"
#include "tests/terminal_keys.h"

namespace {

using door_test::DoorSession;
using door_test::exit_code_of;
using door_test::now_ms;
using door_test::row_containing;
using door_test::trimmed_row;
using pc::testing::CallerLine;
using pc::testing::screen_attr;
using pc::testing::script_key;

using pc::key::kF6;
using pc::key::kF9;
using pc::key::kHome;

class RemoteSession : public DoorSession {
 protected:
  void SetUp() override { open_session(); }
  void TearDown() override {
    OxCommClose();
    DoorSession::TearDown();
  }

  // A fresh machine with a caller at 2400 bps on an open COM1.
  void open_session() {
    OxCommClose();
    start_session({});
    caller_ = &pc::testing::attach_caller(1);
    OxBaudRate = 2400;
    OxSerialPort = 1;
    OxCommOpen(1);
    OxCommSetPort(2400, 8, 0, 1);
  }

  CallerLine& caller() { return *caller_; }
  const std::string& sent() { return caller_->sent(); }

 private:
  CallerLine* caller_ = nullptr;
};

TEST_F(RemoteSession, LocalSessionNeverTouchesTheLine) {
  OxBaudRate = 0;
  caller().type("xyz");
  pc::delay(100);
  OxPutch('a');
  OxPuts("bc\n");
  OxPrintf("%d", 42);
  OxSetColor(14, 1);
  OxGotoXY(5, 3);
  OxClrScr();
  OxBeepRemote();
  OxDisplayRIPString("!|*\r\n");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(OxKeyPressed(), 0);
  // The local screen got all of it: the colour, and the RIPscrip line
  // after the cleared screen.
  EXPECT_EQ(OxGetForeground(), 14);
  EXPECT_EQ(trimmed_row(1), "!|*");
  EXPECT_EQ(UICursorRow(), 2);
  // Only the local keyboard is read; the caller's bytes stay on the line.
  script_key('k', 2000);
  EXPECT_EQ(OxGetch(), 'k');
  EXPECT_EQ(sent(), "");
}

TEST_F(RemoteSession, NewLineIsCrLfLocallyAndLfCrForTheCaller) {
  OxPuts("ab\ncd");
  EXPECT_EQ(sent(), "ab\n\rcd");
  EXPECT_EQ(trimmed_row(1), "ab");
  EXPECT_EQ(trimmed_row(2), "cd");
  EXPECT_EQ(UICursorColumn(), 3);
}

TEST_F(RemoteSession, AScreenFileReachesBothScreensAsDosText) {
  // The file goes out in runs that end at its carriage returns, line
  // feeds, form feeds and the ends of the blocks it is read in; neither
  // side may show where a run ended.
  struct Case {
    const char* what;
    std::string file, sent;
    std::vector<std::pair<int, std::string>> rows;  // as the local screen shows them
  };
  const std::string x4095(4095, 'x');
  const Case cases[] = {
      {"line ends", "ab\r\ncd\r\n", "ab\n\rcd\n\r", {{1, "ab"}, {2, "cd"}, {3, ""}}},
      {"lone and doubled returns are dropped", "a\rb\r\r\nc", "ab\n\rc", {{1, "ab"}, {2, "c"}}},
      {"a form feed inside a line", "ab\fcd", "ab\033[2J\033[Hcd", {{1, "cd"}, {2, ""}}},
      {"Ctrl-Z inside a line ends the file", "ab\x1a" "cd\r\n", "ab", {{1, "ab"}, {2, ""}}},
      {"a return inside a sequence", "\033[2\r;3Hz", "\033[2;3Hz", {{1, ""}, {2, "  z"}}},
      {"a line end across the end of a block", x4095 + "\r\nend", x4095 + "\n\rend",
       {{21, std::string(80, 'x')}, {22, std::string(15, 'x')}, {23, "end"}}},
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qb_remote_screen_" + std::to_string(::getpid()))).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_session();
    std::ofstream(path, std::ios::binary) << c.file;
    OxDisplayFile(path.c_str());
    std::remove(path.c_str());
    EXPECT_EQ(sent(), c.sent);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(trimmed_row(row), text) << "row " << row;
  }
}

TEST_F(RemoteSession, ColourAndCursorSequencesOnlyForAnsiCallers) {
  struct Case {
    int16_t ansi;
    void (*op)();
    std::string bytes;
  };
  const Case cases[] = {
      {1, [] { OxSetColor(14, 0); }, "\033[0;1;33;40m"},
      {1, [] { OxSetColor(15, 1); }, "\033[0;1;37;44m"},
      {1, [] { OxSetColor(14, 8); }, "\033[0;5;1;33;40m"},
      {1, [] { OxSetColor(7, 0); }, "\033[0;37;40m"},
      {1, [] { OxGotoXY(5, 3); }, "\033[3;5H"},
      {1, OxClrScr, "\033[2J\033[H"},
      {1, OxBeepRemote, "\a"},
      {0, [] { OxSetColor(14, 0); }, ""},
      {0, [] { OxGotoXY(5, 3); }, ""},
      {0, OxClrScr, "\f"},
      {0, OxBeepRemote, "\a"},
  };
  for (const Case& c : cases) {
    OxAnsiColor = c.ansi;
    caller().clear_sent();
    c.op();
    EXPECT_EQ(sent(), c.bytes) << "ansi " << c.ansi << " expected " << c.bytes.substr(1);
  }
}

TEST_F(RemoteSession, LocalScreenFollowsTheSequences) {
  OxSetColor(14, 1);
  OxGotoXY(5, 3);
  OxPutch('x');
  EXPECT_EQ(screen_attr(3, 5), 0x1E);
  EXPECT_EQ(OxGetForeground(), 14);
  EXPECT_EQ(OxGetBackground(), 1);

  OxAnsiColor = 0;
  OxSetColor(2, 0);
  OxGotoXY(1, 1);
  OxPutch('y');
  EXPECT_EQ(screen_attr(3, 6), 0x1E);  // colour and place unchanged
  EXPECT_EQ(OxGetForeground(), 14);
  // The form feed clears the text area and the status line is redrawn.
  OxClrScr();
  EXPECT_EQ(trimmed_row(3), "");
  EXPECT_EQ(screen_attr(24, 1), 0x70);
}

TEST_F(RemoteSession, OxPrintfCutsLongOutputAt1023Characters) {
  std::string big(3000, 'z');
  EXPECT_EQ(OxPrintf("%s%s", big.c_str(), "tail"), 1023);
  EXPECT_EQ(sent(), std::string(1023, 'z'));
  caller().clear_sent();
  EXPECT_EQ(OxPrintf("%d-%s", 7, "x"), 3);
  EXPECT_EQ(sent(), "7-x");
}

TEST_F(RemoteSession, LostCarrierStopsSendingButTheLocalScreenGoesOn) {
  caller().hang_up();
  pc::delay(10);
  OxPuts("still here");
  OxSetColor(14, 0);
  OxBeepRemote();
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(trimmed_row(1), "still here");
  EXPECT_EQ(OxGetForeground(), 14);
}

TEST_F(RemoteSession, EveryByteFromTheCallerIsAKeyAndNeverASysopCommand) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::vector<int> keys;
  // XON and XOFF are the line's flow control and never reach the door.
  for (unsigned char b : all)
    if (b != 0x11 && b != 0x13) keys.push_back(b);
  // What terminals send for F6, F9, Home and Alt+D: each sequence one key,
  // ESC; an ESC before a letter stands alone.
  all += "\033[17~\033[20~\033[H\033[1~\033d\033OP";
  for (int key : {27, 27, 27, 27, 27, int{'d'}, 27}) keys.push_back(key);
  caller().type(all);
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(OxGetch(), keys[i]) << "key " << i;
  EXPECT_EQ(OxKeyPressed(), 0);
  EXPECT_EQ(OxMinutesLeft, 60);
  EXPECT_EQ(help, 0);
  EXPECT_EQ(chat, 0);
  EXPECT_EQ(trimmed_row(25).substr(65), "Time Left:  60");
}

// Each key of every terminal, whole or split across reads within the gap
// a terminal leaves inside a sequence, is one key ESC with nothing left:
// the next key is the one typed after it.
TEST_F(RemoteSession, EveryTerminalKeyIsOneKeyWithNothingLeftOver) {
  struct Split {
    const char* how;
    int64_t step_ms;  // between the bytes after the ESC; 0: all in one write
    bool esc_alone;   // the ESC in a read of its own, the rest in one write
  };
  const Split splits[] = {{"in one write", 0, false}, {"ESC, then the rest", 200, true},
                          {"a byte every 100 ms", 100, false}, {"a byte every 190 ms", 190, false}};
  for (const TerminalKey& k : kTerminalKeys) {
    for (const Split& split : splits) {
      SCOPED_TRACE(std::string(k.terminal) + " " + k.key + ", " + split.how);
      open_session();
      const std::string bytes = k.bytes;
      int64_t at = 0;
      if (split.step_ms == 0) {
        caller().type(bytes);
      } else if (split.esc_alone) {
        caller().type(bytes.substr(0, 1));
        caller().type(bytes.substr(1), at = split.step_ms);
      } else {
        for (size_t i = 0; i < bytes.size(); ++i) caller().type(bytes.substr(i, 1), at = split.step_ms * i);
      }
      caller().type("x", at + 1000);
      EXPECT_EQ(OxGetch(), kKeyEsc);
      EXPECT_LT(now_ms(), at + 1000);
      EXPECT_EQ(OxGetch(), 'x');
      EXPECT_EQ(OxKeyPressed(), 0);
      EXPECT_EQ(OxMinutesLeft, 60);
      EXPECT_EQ(help, 0);
      EXPECT_EQ(chat, 0);
    }
  }
}

TEST_F(RemoteSession, LocalKeysAreServedBeforeTheCallersBytes) {
  caller().type("c");
  pc::delay(100);
  script_key('s');
  EXPECT_EQ(OxGetch(), 's');
  EXPECT_EQ(OxGetch(), 'c');
}

TEST_F(RemoteSession, SysopKeysWorkAndTellTheCallerNothing) {
  script_key(kF6);
  script_key(kHome);
  caller().type("a", 1000);
  EXPECT_EQ(OxGetch(), 'a');
  EXPECT_EQ(OxMinutesLeft, 55);
  EXPECT_EQ(help, 1);
  script_key(kF9);
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_EQ(sent(), "");
}

TEST_F(RemoteSession, OxGetsEchoesToTheCaller) {
  caller().type("hi\b\bok\r");
  char buf[81];
  OxGets(buf, sizeof buf);
  EXPECT_STREQ(buf, "ok");
  EXPECT_EQ(sent(), "hi\b \b\b \bok\n\r");
  caller().clear_sent();
  caller().type("\b\r");
  OxGets(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(sent(), "\n\r");
  // Keys past the room are dropped without echo.
  caller().clear_sent();
  caller().type("abcdef\r");
  char small[4];
  OxGets(small, sizeof small);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(sent(), "abc\n\r");
}

TEST_F(RemoteSession, AFormFeedClearsTheCallersScreenOnEveryTerminal) {
  struct Case {
    int16_t ansi, emulation;
    std::string sent;
  };
  const Case cases[] = {
      {1, kEmulationAnsi, "\033[2J\033[H"},  // VT-style terminals ignore a form feed
      {0, kEmulationAnsi, "\f"},              // a plain terminal clears at it
      {1, kEmulationRip, "\f"},               // a RIPscrip stream goes as it is
  };
  for (const Case& c : cases) {
    open_session();
    OxAnsiColor = c.ansi;
    OxEmulatorType = c.emulation;
    UIFill(1, 1, 23, 80, '.', 7);
    OxPutch(12);
    EXPECT_EQ(sent(), c.sent) << c.ansi << "/" << c.emulation;
    EXPECT_EQ(trimmed_row(1), "");
  }
}

TEST_F(RemoteSession, AnswerEntryTakesWhatTodaysTerminalsSend) {
  struct Case {
    const char* what;
    std::string typed;  // all at once, then "\r" a second later
    std::string line;
    std::string echo;
  };
  const Case cases[] = {
      {"DEL for Backspace", "Wildx\177e", "Wilde", "Wildx\b \be"},
      {"DEL on an empty line", "\177\177ab", "ab", "ab"},
      {"arrows and Home", "Wi\033[Al\033[1;5Dd\033OAe\033[H", "Wilde", "Wilde"},
      {"a clear-screen sequence", "\033[2JParis", "Paris", "Paris"},
      {"control codes", "Pa\001\002\t\f\022ris", "Paris", "Paris"},
      {"a lone ESC", "Par\033is", "Paris", "Paris"},
      {"a lone ESC last", "Paris\033", "Paris", "Paris"},
      {"a late cursor report", "Par\033[12;40Ris", "Paris", "Paris"},
      {"a sequence cut by Enter", "Rome\033[12", "Rome", "Rome"},
      {"a sequence beyond its bound", "\033[" + std::string(40, '1') + "x", std::string(10, '1') + "x",
       std::string(10, '1') + "x"},
  };
  for (const Case& c : cases) {
    open_session();
    UIFill(1, 1, 23, 80, '.', 7);
    UICursorMove(5, 1);
    caller().type(c.typed);
    caller().type("\r", pc::now_ms() + 1000);
    char buf[81];
    OxGets(buf, sizeof buf);
    EXPECT_STREQ(buf, c.line.c_str()) << c.what;
    EXPECT_EQ(sent(), c.echo + "\n\r") << c.what;
    // The sysop's screen shows the echo and nothing else.
    std::string shown = pc::testing::screen_row(5);
    EXPECT_EQ(shown.substr(0, c.line.size()), c.line) << c.what;
    EXPECT_EQ(shown.substr(c.line.size()), std::string(80 - c.line.size(), '.')) << c.what;
    EXPECT_EQ(trimmed_row(1), std::string(80, '.')) << c.what;
    EXPECT_EQ(OxKeyPressed(), 0) << c.what;
  }
}

// The door waits for one report once the probe went unanswered, and for
// none once it was answered: the one awaited is no key, any other
// report-shaped sequence (xterm's Shift+F3, a terminal answering twice) is
// a key like any other.
TEST_F(RemoteSession, OnlyTheAwaitedCursorReportIsNoKey) {
  const std::string query = "\033[6n\b \b\b \b\b \b\b \b";
  struct Case {
    const char* what;
    bool probe_answered;
    std::string typed;  // after the probe, then Q
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"a late answer", false, "\033[24;80R", {'Q'}},
      {"a late answer, then Shift+F3", false, "\033[24;80R\033[1;2R", {27, 'Q'}},
      {"Shift+F3 after an answered probe", true, "\033[1;2R", {27, 'Q'}},
      {"a second answer", true, "\033[12;40R", {27, 'Q'}},
      {"a late answer among arrows", false, "\033[A\033[5;1R\033OR", {27, 27, 'Q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_session();
    if (c.probe_answered) caller().on_text(query, "\033[1;1R");
    EXPECT_EQ(OxDetectANSI(), c.probe_answered ? 1 : 0);
    caller().type(c.typed);
    caller().type("Q", now_ms() + 500);
    for (int key : c.keys) EXPECT_EQ(OxGetch(), key);
    EXPECT_EQ(OxKeyPressed(), 0);
  }
}

// A caller who drips a sequence, a byte at a time inside the gap, for as
// long as the test runs. The door reads it as keys, each sequence ending
// at most two seconds after its ESC, and meanwhile still ends the session
// at once for the sysop's F9 or a hang-up, and when the time is up.
TEST_F(RemoteSession, NoRateOfDrippingHoldsTheDoorInASequence) {
  struct Drip {
    const char* what;
    std::string unit;  // sent again and again, a byte every step_ms
    int64_t step_ms;
  };
  const Drip drips[] = {
      {"reports, the next ESC right behind each R", "\033[1;1R", 200},
      {"reports at 50 ms a byte", "\033[24;80R", 50},
      {"a CSI whose parameters never end", "1", 100},
      {"ESC after ESC", "\033", 200},
  };
  struct End {
    const char* what;
    void (*arrange)(CallerLine&);
    int64_t at_ms, within_ms;
    const char* message;  // what the caller is told, if anything
  };
  const End ends[] = {
      {"F9", [](CallerLine&) { script_key(kF9, 3000); }, 3000, 300, nullptr},
      {"a hang-up", [](CallerLine& c) { c.hang_up(3000); }, 3000, 300, nullptr},
      {"the time used up", [](CallerLine&) { OxMinutesLeft = 1; }, 60000, 2500, "Sorry, your time has expired!"},
  };
  for (const Drip& drip : drips) {
    for (const End& end : ends) {
      SCOPED_TRACE(std::string(drip.what) + ", ended by " + end.what);
      open_session();
      std::string stream = drip.unit == "1" ? "\033[" : "";
      while (stream.size() * drip.step_ms < 70000) stream += drip.unit;
      for (size_t i = 0; i < stream.size(); ++i)
        caller().type(stream.substr(i, 1), static_cast<int64_t>(i) * drip.step_ms);
      end.arrange(caller());
      int64_t longest_key_ms = 0;
      EXPECT_EQ(exit_code_of([&] {
                  for (int64_t last = now_ms();; last = now_ms()) {
                    OxGetch();
                    longest_key_ms = std::max(longest_key_ms, now_ms() - last);
                  }
                }),
                0);
      EXPECT_GE(now_ms(), end.at_ms);
      EXPECT_LT(now_ms(), end.at_ms + end.within_ms);
      // No sequence kept the door from the next key longer than its time.
      EXPECT_LE(longest_key_ms, 2100);
      if (end.message) EXPECT_GT(row_containing(end.message), 0);
    }
  }
}

// Reports that come in a burst are read like any other keys, and the one
// after them at once: the door never sleeps while the line holds bytes.
TEST_F(RemoteSession, KeysBehindABurstOfReportsAreReadAtOnce) {
  for (bool report_awaited : {false, true}) {
    SCOPED_TRACE(report_awaited ? "a report awaited" : "no report awaited");
    open_session();
    std::string burst;
    for (int i = 0; i < 40; ++i) burst += "\033[" + std::to_string(i + 1) + ";1R";
    caller().type(burst + "r");
    pc::delay(3000);
    await_position_report(report_awaited);
    int64_t start = now_ms();
    int others = 0;
    for (int key = OxGetch(); key != 'r'; key = OxGetch()) {
      EXPECT_EQ(key, kKeyEsc);
      ++others;
    }
    // No longer than the line at 2400 bps takes to bring them.
    EXPECT_LT(now_ms() - start, static_cast<int64_t>(burst.size() + 1) * 1000 / 240 + 100);
    EXPECT_EQ(others, report_awaited ? 39 : 40);
  }
}

TEST_F(RemoteSession, CarrierLostDuringOxGetsEndsTheSessionAtOnce) {
  caller().type("ab", 1000);
  caller().hang_up(5000);
  char buf[81];
  EXPECT_EQ(exit_code_of([&] { OxGets(buf, sizeof buf); }), 0);
  EXPECT_GE(now_ms(), 5000);
  EXPECT_LT(now_ms(), 5200);
  EXPECT_EQ(sent(), "ab");
  EXPECT_EQ(trimmed_row(1), "ab");
  EXPECT_EQ(row_containing("expired"), 0);
}

TEST_F(RemoteSession, NoCarrierAtTheStartOfAWaitEndsIt) {
  caller().hang_up();
  pc::delay(10);
  script_key('k');  // even with a key waiting
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_EQ(now_ms(), 10);
}

TEST_F(RemoteSession, SilenceAndTimeLimitMessagesReachTheCaller) {
  struct Case {
    int16_t minutes;
    std::string message;
  };
  for (const Case& c : {Case{60, "Keyboard input time has expired!"},
                        Case{2, "Sorry, your time has expired!"}}) {
    open_session();
    OxMinutesLeft = c.minutes;
    EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0) << c.message;
    EXPECT_EQ(sent(), "\033[0;1;33;40m\n\r" + c.message + "\n\r");
  }
}

}  // namespace
