// The status line on rows 24 and 25, the sysop's keys and the caller's time.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/hardware.h"
#include "tests/door_console/door_fixture.h"
#include "tests/reset_program.h"

namespace {

using door_test::DoorSession;
using door_test::exit_code_of;
using door_test::row_of;
using pc::testing::screen_attr;
using pc::testing::screen_row;

using pc::key::kAltD;
using pc::key::kF1;
using pc::key::kF6;
using pc::key::kF7;
using pc::key::kF9;
using pc::key::kF10;
using pc::key::kHome;
using pc::key::kUp;

// Checks the two-row status line by drawing it on the simulated PC screen and comparing whole
// rows, so stray characters fail as surely as missing ones. Globals such as OxMinutesLeft,
// OxBaudRate, help and statusline are the input, and display_status_line turns them into text.
// Sysop keys are queued with script_key first and then consumed by sysop_key_check, which handles
// what is waiting, or by OxGetch, which waits for a key. The last test leaves the fixture aside
// and checks the minute arithmetic against a clock started just after midnight.
class StatusLine : public DoorSession {
 protected:
  // The expected rows below spell these values out, so a change here has to be made there too.
  void SetUp() override {
    DoorSession::SetUp();
    std::snprintf(OxUserName, sizeof OxUserName, "John Smith");
    std::snprintf(OxDoorName, sizeof OxDoorName, "Quorbit");
    OxSecurityLevel = 10;
  }
};

TEST_F(StatusLine, CallerViewShowsWhoIsOnAndTheTime) {
  OxMinutesLeft = 45;
  // Time left is the allowance less the time on: 45 - 7 = 38.
  door_test::log_on_minutes_ago(7);
  // An unusual position and no drawing in between, so the checks at the end show that drawing
  // restores the cursor.
  UICursorMove(5, 10);
  display_status_line();
  EXPECT_EQ(screen_row(24), row_of({{2, "John Smith"}, {37, "Quorbit"}, {66, "Time On  :   7"}}));
  EXPECT_EQ(screen_row(25), row_of({{2, "Security Level: 10"}, {33, "[HOME] For Help"},
                                    {52, "(LOCAL)"}, {66, "Time Left:  38"}}));
  for (int row : {24, 25})
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(screen_attr(row, col), 0x70) << row << "," << col;
  // The cursor is back where it was, and shown.
  EXPECT_EQ(UICursorRow(), 5);
  EXPECT_EQ(UICursorColumn(), 10);
  EXPECT_EQ(UIIsCursorOn(), 1);
}

// The start column is 55 less half the length, rounded down: "(300)" has 5 characters and starts
// at 55 - 2 = 53, "(115200F)" has 9 and starts at 55 - 4 = 51.
TEST_F(StatusLine, SpeedTextIsCentredOnColumn55) {
  struct Case {
    int32_t baud;
    int16_t fossil;
    const char* text;
    int column;
  };
  for (const Case& c : {Case{0, 0, "(LOCAL)", 52}, Case{2400, 1, "(2400F)", 52},
                        Case{9600, 0, "(9600)", 52}, Case{300, 0, "(300)", 53},
                        Case{115200, 1, "(115200F)", 51}}) {
    OxBaudRate = c.baud;
    OxFOSSIL = c.fossil;
    display_status_line();
    std::string row = screen_row(25);
    EXPECT_EQ(row.substr(c.column - 1, std::strlen(c.text)), c.text) << c.text;
    // A blank just before the text proves that it starts here and not further left.
    EXPECT_EQ(row[c.column - 2], ' ') << c.text;
  }
}

TEST_F(StatusLine, EmptyDoorNameLeavesTheMiddleBlank) {
  OxDoorName[0] = '\0';
  display_status_line();
  EXPECT_EQ(screen_row(24), row_of({{2, "John Smith"}, {66, "Time On  :   0"}}));
}

TEST_F(StatusLine, LongTextsStopAtColumn80) {
  std::string name(80, 'N');
  std::string door(80, 'D');
  ox_store_text(OxUserName, name.c_str());
  ox_store_text(OxDoorName, door.c_str());
  // Dots in the row above would show any text written before column 1 of row 24.
  UIFill(23, 1, 23, 80, '.', 7);
  display_status_line();
  // The door name, centred, would start left of the screen: it starts at
  // column 1 and covers the whole row, with the time written over it.
  EXPECT_EQ(screen_row(24), std::string(65, 'D') + "Time On  :   0" + "D");
  EXPECT_EQ(screen_row(23), std::string(80, '.'));
  // Text running on past column 80 of row 24 would land here, in the first cell of row 25.
  EXPECT_EQ(screen_row(25)[0], ' ');
}

TEST_F(StatusLine, HomeSwitchesToTheSysopKeysAndBack) {
  pc::testing::script_key(kHome);
  // The test doesn't draw anything itself: the key check must redraw the rows after switching the
  // view.
  EXPECT_EQ(sysop_key_check(), 0);
  EXPECT_EQ(help, 1);
  EXPECT_EQ(screen_row(24),
            row_of({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
  EXPECT_EQ(screen_row(25), row_of({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
  pc::testing::script_key(kHome);
  EXPECT_EQ(sysop_key_check(), 0);
  EXPECT_EQ(help, 0);
  EXPECT_EQ(screen_row(24).substr(1, 10), "John Smith");
}

TEST_F(StatusLine, NothingIsDrawnWhenTheProgramDoesWithoutIt) {
  statusline = 0;
  display_status_line();
  EXPECT_EQ(screen_row(24), std::string(80, ' '));
  EXPECT_EQ(screen_attr(24, 1), 0x07);
}

TEST_F(StatusLine, F6AndF7TakeAndGiveFiveMinutesAndRedrawAtOnce) {
  struct Case {
    int key;
    int minutes;
    const char* shown;
  };
  for (const Case& c : {Case{kF6, 55, "Time Left:  55"}, Case{kF7, 65, "Time Left:  65"}}) {
    // Set again for each key, so that F7 starts from 60 and not from the 55 that F6 left.
    OxMinutesLeft = 60;
    pc::testing::script_key(c.key);
    EXPECT_EQ(sysop_key_check(), 0);
    EXPECT_EQ(OxMinutesLeft, c.minutes);
    EXPECT_EQ(screen_row(25).substr(65, 14), c.shown);
  }
}

// 32765 + 5 is held at 32767, and -32766 - 5 at -32768. Wrapping in 16 bits would instead turn a
// gift of five minutes into -32766.
TEST_F(StatusLine, MinutesStopAtTheEndsOfTheirRange) {
  OxMinutesLeft = 32765;
  pc::testing::script_key(kF7);
  sysop_key_check();
  EXPECT_EQ(OxMinutesLeft, 32767);
  OxMinutesLeft = -32766;
  pc::testing::script_key(kF6);
  sysop_key_check();
  EXPECT_EQ(OxMinutesLeft, -32768);
}

TEST_F(StatusLine, SysopCommandsAreNeverReturnedAsKeys) {
  // Each command key is followed by a plain key; the wait returns only
  // the plain one, and other local keys come back as 256 + scan code.
  for (int command : {kF6, kF7, kHome, kF10, kAltD}) {
    pc::testing::script_key(command);
    // The ESC must be queued ahead of 'q', or the chat would still be open when 'q' arrives.
    if (command == kF10) pc::testing::script_key(27);  // chat ends on the sysop's ESC
    pc::testing::script_key('q');
    EXPECT_EQ(OxGetch(), 'q') << command;
  }
  for (int key : {kF1, kUp, int{'q'}, 13}) {
    pc::testing::script_key(key);
    EXPECT_EQ(OxGetch(), key);
  }
}

TEST_F(StatusLine, F9EndsTheProgramWithCodeZero) {
  pc::testing::script_key(kF9);
  // A plain return from OxGetch would give -1, so 0 means that the program really ended.
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
}

TEST_F(StatusLine, TakingTheLastMinutesEndsTheSessionInTheNextWait) {
  // Two F6 presses bring the allowance from 60 to 50, which equals the 50 minutes already used, so
  // nothing is left.
  door_test::log_on_minutes_ago(50);
  pc::testing::script_key(kF6);
  pc::testing::script_key(kF6);
  int64_t start = door_test::now_ms();
  EXPECT_EQ(exit_code_of([] { OxGetch(); }), 0);
  EXPECT_EQ(OxMinutesLeft, 50);
  // At once: the only wait is the one-second pause after the message.
  EXPECT_LT(door_test::now_ms() - start, 1500);
  int row = door_test::row_containing("Sorry, your time has expired!");
  // Row 0 means the text was not found, and there would be no attribute to look at.
  ASSERT_GT(row, 0);
  EXPECT_EQ(screen_attr(row, 1), 0x0E);
}

TEST(TimeOn, CountsWholeMinutesAcrossMidnight) {
  // 00:03:00 local time on the day after the harness's usual start.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 6;
  t.tm_hour = 0;
  t.tm_min = 3;
  // Lets mktime work out whether daylight saving applies, so the local time is 00:03 in any zone.
  t.tm_isdst = -1;
  pc::testing::MachineOptions options;
  options.start_epoch = static_cast<int64_t>(std::mktime(&t));
  reset_program(options);
  struct Case {
    int h, m, s;
    int time_on;
  };
  // A log-on time later than the clock counts as yesterday's: from 23:58:00 to 00:03:00 is 300
  // seconds, 5 minutes, while one second less, 299, rounds down to 4.
  for (const Case& c : {Case{23, 58, 0, 5}, Case{23, 58, 1, 4}, Case{0, 3, 0, 0}, Case{0, 0, 0, 3}}) {
    timeonh = static_cast<int16_t>(c.h);
    timeonm = static_cast<int16_t>(c.m);
    timeons = static_cast<int16_t>(c.s);
    EXPECT_EQ(OxTimeOn(), c.time_on) << c.h << ":" << c.m << ":" << c.s;
    OxMinutesLeft = 4;
    // Time left may go below zero: 4 minutes allowed and 5 used give -1.
    EXPECT_EQ(OxTimeLeft(), 4 - c.time_on);
  }
}

}  // namespace
