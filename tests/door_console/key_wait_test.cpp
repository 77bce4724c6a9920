// The wait for a key in a local session: inactivity, the time limit, the
// emulator's own keys, and line input with OxGets.
#include <cstring>
#include <ctime>

#include "pc/hardware.h"
#include "tests/door_console/door_fixture.h"

namespace {

using door_test::DoorSession;
using door_test::exit_code_of;
using door_test::now_ms;
using door_test::row_containing;
using door_test::trimmed_row;
using pc::testing::screen_attr;
using pc::testing::screen_row;
using pc::testing::script_key;
using pc::testing::script_keys;

using pc::key::kF6;
using pc::key::kF7;
using pc::key::kUp;

using KeyWait = DoorSession;

TEST_F(KeyWait, ThreeSilentMinutesEndTheSession) {
  int64_t start = now_ms();
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  // Three counted minutes of more than 60 whole seconds, then the pause.
  EXPECT_GE(now_ms() - start, 184000);
  EXPECT_LT(now_ms() - start, 185500);
  int row = row_containing("Keyboard input time has expired!");
  ASSERT_GT(row, 1);
  EXPECT_EQ(trimmed_row(row), "Keyboard input time has expired!");
  EXPECT_EQ(screen_attr(row, 1), 0x0E);
}

TEST_F(KeyWait, SilenceAcrossMidnightCountsTheSame) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mday = 5;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 30;
  t.tm_isdst = -1;
  pc::testing::MachineOptions options;
  options.start_epoch = static_cast<int64_t>(std::mktime(&t));
  start_session(options);
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_GE(now_ms(), 184000);
  EXPECT_LT(now_ms(), 185500);
  EXPECT_GT(row_containing("Keyboard input time has expired!"), 0);
}

TEST_F(KeyWait, StatusLineIsRedrawnAtEveryCountedMinute) {
  std::string at_90s, at_150s;
  pc::testing::at_time(90000, [&] { at_90s = screen_row(24).substr(65, 14); });
  pc::testing::at_time(150000, [&] { at_150s = screen_row(24).substr(65, 14); });
  script_key('k', 160000);
  EXPECT_EQ(OxGetch(), 'k');
  EXPECT_EQ(at_90s, "Time On  :   1");
  EXPECT_EQ(at_150s, "Time On  :   2");
}

TEST_F(KeyWait, ASysopCommandStartsTheIdleCountAfresh) {
  script_key(kF7, 170000);
  int64_t start = now_ms();
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_GE(now_ms() - start, 170000 + 184000);
  EXPECT_EQ(OxMinutesLeft, 65);
}

TEST_F(KeyWait, TimeUsedUpWhileWaitingEndsTheSession) {
  OxMinutesLeft = 2;
  int64_t start = now_ms();
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_GE(now_ms() - start, 121000);
  EXPECT_LT(now_ms() - start, 122500);
  int row = row_containing("Sorry, your time has expired!");
  ASSERT_GT(row, 1);
  EXPECT_EQ(trimmed_row(row), "Sorry, your time has expired!");
  EXPECT_EQ(screen_attr(row, 5), 0x0E);
  EXPECT_EQ(row_containing("Keyboard input"), 0);
}

TEST_F(KeyWait, AKeyAlreadyWaitingIsTakenWithoutTheTimeCheck) {
  OxMinutesLeft = 0;
  script_key('k');
  EXPECT_EQ(OxGetch(), 'k');
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_GT(row_containing("Sorry, your time has expired!"), 0);
}

TEST_F(KeyWait, OxKeyPressedLooksWithoutTaking) {
  EXPECT_EQ(OxKeyPressed(), 0);
  script_key('z');
  EXPECT_EQ(OxKeyPressed(), 1);
  EXPECT_EQ(OxKeyPressed(), 1);
  EXPECT_EQ(OxGetch(), 'z');
  EXPECT_EQ(OxKeyPressed(), 0);
}

TEST_F(KeyWait, EmulatorHotKeyGivesTheKeysItQueued) {
  door_test::ScriptedEmulator emulator;
  emulator.hot_key = 'x';
  emulator.hot_key_gives = "AB";
  Terminal = &emulator;
  script_key('x');
  EXPECT_EQ(OxGetch(), 'A');
  EXPECT_EQ(OxGetch(), 'B');
  // Every local key is offered to the emulator, the 0 of a sysop command
  // included; the pointer is shown while the door waits and hidden after.
  script_key(kF6, 1000);
  script_key('q', 2000);
  EXPECT_EQ(OxGetch(), 'q');
  EXPECT_EQ(emulator.offered, "120,0,113,");
  EXPECT_FALSE(emulator.polled_with_pointer_hidden);
  EXPECT_FALSE(emulator.mouse_shown);
}

TEST_F(KeyWait, OxGetsEditsOneLine) {
  struct Case {
    std::string typed;
    int size;
    std::string line;
  };
  const Case cases[] = {
      {"hello\r", 81, "hello"},
      {"helx\bp\r", 81, "help"},
      {"\b\bab\r", 81, "ab"},
      {"abcdef\r", 4, "abc"},        // keys beyond size - 1 are dropped
      {"abc\bd\r", 3, "ad"},         // room again after a backspace
      {"abc\r", 1, ""},
      {"\r", 81, ""},
      {"Wildx\177e\r", 81, "Wilde"},  // DEL edits as backspace does
      {"a\001\tb\033c\r", 81, "abc"},    // control codes are dropped

      {std::string(85, 'w') + "\r", 81, std::string(80, 'w')},
  };
  for (const Case& c : cases) {
    UIFill(1, 1, 23, 80, ' ', 7);
    UICursorMove(1, 1);
    script_keys(c.typed);
    char buf[100];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(OxGets(buf, c.size), buf);
    EXPECT_EQ(std::string(buf), c.line) << c.typed;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer for " << c.typed;
    if (c.line.size() < 80) {
      // The echo shows the line; the line end moves to the next row.
      EXPECT_EQ(trimmed_row(1), c.line) << c.typed;
      EXPECT_EQ(UICursorRow(), 2);
      EXPECT_EQ(UICursorColumn(), 1);
    }
  }
}

TEST_F(KeyWait, OxGetsStoresNoExtendedLocalKey) {
  script_key('a');
  script_key(kUp);  // 256 + 48h, whose low byte is 'H'
  script_key(pc::key::kF1);
  script_key('b');
  script_key(13);
  char buf[10];
  OxGets(buf, sizeof buf);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(trimmed_row(1), "ab");
}

TEST_F(KeyWait, BackspaceOnAnEmptyLineShowsNothing) {
  UICursorMove(3, 7);
  script_keys("\b\b\r");
  char buf[10];
  OxGets(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(trimmed_row(3), "");
  EXPECT_EQ(UICursorRow(), 4);
}

TEST_F(KeyWait, OxGetsWithoutRoomStoresNothing) {
  char buf[4] = {'#', '#', '#', '#'};
  script_keys("ab\r");
  EXPECT_EQ(OxGets(buf, 0), buf);
  EXPECT_EQ(buf[0], '#');
  script_keys("cd\r");
  EXPECT_EQ(OxGets(buf, -5), buf);
  EXPECT_EQ(buf[0], '#');
  // The line was read to its end either way: nothing is left over.
  EXPECT_EQ(OxKeyPressed(), 0);
}

}  // namespace
