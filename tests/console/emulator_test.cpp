// The local ANSI emulator, checked on video memory: each case starts from
// a screen whose rows are told apart by their letters, feeds bytes to a
// fresh emulator and compares all 2000 cells, the cursor and the colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/emulator.h"
#include "console/ui.h"
#include "door/session.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/reset_program.h"

namespace {

// Feeds bytes to OXANSIEMULATORCLASS through Putc and checks what reaches text memory against a
// model kept beside it. The machine's screen and the model Screen start from the same pattern, so
// a table case names just the cells it expects to differ, and a stray write anywhere else still
// shows. The table test scrolls the model, lays the changes over it and compares. The later tests
// cover what a table row cannot express: a cursor put on the status rows from outside, a sequence
// split over calls, bells against the clock and the base class's defaults. Cursor, colours and
// screen are shared program state, so the tests that draw reset it first.
constexpr uint8_t kFillAttr = 0x1E;

// Rows 1..25 are filled with 'a'..'y' in yellow on blue.
char fill_char(int row) { return static_cast<char>('a' + row - 1); }

// The expected screen. Indexes count from 0 while the emulator's rows and columns count from 1, so
// ch[22] is row 23, the last row of the text area, and ch[23] and ch[24] are the status rows.
struct Screen {
  uint8_t ch[25][80];
  uint8_t attr[25][80];

  // Must paint the same pattern as prefill(), or every untouched cell would be reported as wrong.
  // Row index 0 gets fill_char(1), 'a'; index 24 gets 'y'.
  Screen() {
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        ch[r][c] = static_cast<uint8_t>(fill_char(r + 1));
        attr[r][c] = kFillAttr;
      }
  }
  // Moves rows 2 to 23 up by one and leaves the status rows alone. Working from the top down
  // matters: each row is copied before the next pass overwrites it.
  void scroll_text_area() {
    for (int r = 0; r < 22; ++r)
      for (int c = 0; c < 80; ++c) {
        ch[r][c] = ch[r + 1][c];
        attr[r][c] = attr[r + 1][c];
      }
    // The row that comes free is blank in 07h whatever colours are current; the case "scroll row
    // is light grey" sets a blue background first to prove it.
    for (int c = 0; c < 80; ++c) {
      ch[22][c] = ' ';
      attr[22][c] = 0x07;
    }
  }
};

// `text` written from (row, column) on, on `rows` rows in a row.
struct Change {
  // Counted from 1, and as the screen stands after all scrolls of the case: a tab written on row
  // 23 that then scrolls is listed on row 22.
  int row, column;
  std::string text;
  int attr;
  // The same text is repeated at the same column on each row, so blank(80) from (1, 1) with 23
  // rows describes a cleared text area.
  int rows = 1;
};

std::string blank(int n) { return std::string(n, ' '); }

// One row of the table. The members with defaults stand last, so a case that keeps 07h and rings
// no bell can end at want_column.
struct Case {
  const char* name;
  int row, column;  // cursor before
  std::string input;
  int scrolls;      // text-area scrolls before the changes apply
  std::vector<Change> changes;
  int want_row, want_column;
  // Background in the high four bits, foreground in the low four: 9Eh starts the case with UIBack
  // 9 and UIFore 14.
  int attr_before = 0x07;
  int attr_after = -1;  // UIBack * 16 + UIFore afterwards; -1: unchanged
  // What the case must send to the console, apart from video memory. It is compared in every case,
  // so the empty default demands silence.
  std::string stdout_text = "";
};

// Puts an ESC before s. Calls can be nested: esc(esc("[A")) is ESC ESC [ A, where the first ESC is
// drawn as a glyph and the second starts the sequence.
std::string esc(const std::string& s) { return "\033" + s; }

// Inputs that contain a NUL are built with an explicit length, since a std::string made from a
// bare literal would end at the zero. Text that wraps needs one Change for each row it touches.
const std::vector<Case>& cases() {
  // Colour numbers act from left to right on the current attribute: from 07h, "1;31;44" gives 0Fh,
  // then 0Ch, then 1Ch. The parameter limit is tested from both sides: 251 zeros and a 5 make 252
  // characters and still move to row 5, while one zero more drops the sequence at the 5, so "XH"
  // is drawn as text.
  static const std::vector<Case> table = {
      // Text and control characters.
      {"text in current colours", 3, 5, "Hi", 0, {{3, 5, "Hi", 0x07}}, 3, 7},
      {"text keeps colours of attr", 3, 5, "Hi", 0, {{3, 5, "Hi", 0x4F}}, 3, 7, 0x4F},
      {"control glyphs are drawn", 2, 1, std::string("\x01\x00\x1A", 3), 0,
       {{2, 1, std::string("\x01\x00\x1A", 3), 0x07}}, 2, 4},
      {"carriage return", 5, 40, "\r", 0, {}, 5, 1},
      {"line feed keeps column", 5, 40, "\n", 0, {}, 6, 40},
      {"crlf", 5, 40, "\r\nA", 0, {{6, 1, "A", 0x07}}, 6, 2},
      {"backspace moves, does not erase", 5, 5, "\b", 0, {}, 5, 4},
      {"delete acts as backspace", 5, 5, "\x7f", 0, {}, 5, 4},
      {"backspace at column 1 goes up", 5, 1, "\b", 0, {}, 4, 80},
      {"backspace at home does nothing", 1, 1, "\b", 0, {}, 1, 1},
      {"bell sounds, draws nothing", 4, 4, "\a", 0, {}, 4, 4, 0x07, -1, "\a"},
      {"form feed clears text area", 9, 9, "\f", 0, {{1, 1, blank(80), 0x07, 23}}, 1, 1},
      {"tab from column 1", 1, 1, "\t", 0, {{1, 1, blank(8), 0x07}}, 1, 9},
      {"tab from column 8 writes one space", 1, 8, "\t", 0, {{1, 8, " ", 0x07}}, 1, 9},
      {"tab in current colours", 1, 10, "\t", 0, {{1, 10, blank(7), 0x2F}}, 1, 17, 0x2F},
      {"tab from column 75 wraps", 1, 75, "\t", 0, {{1, 75, blank(6), 0x07}}, 2, 1},
      {"tab from column 75 on row 23 scrolls", 23, 75, "\t", 1,
       {{22, 75, blank(6), 0x07}}, 23, 1},
      {"wrap at column 80", 5, 80, "XY", 0, {{5, 80, "X", 0x07}, {6, 1, "Y", 0x07}}, 6, 2},
      {"a run across column 80 wraps", 5, 78, "ABCD", 0, {{5, 78, "ABC", 0x07}, {6, 1, "D", 0x07}}, 6, 2},
      {"a run across row 23's end scrolls", 23, 78, "ABCD", 1, {{22, 78, "ABC", 0x07}, {23, 1, "D", 0x07}},
       23, 2},
      {"a sequence inside a run", 3, 5, "ab" + esc("[C") + "cd", 0, {{3, 5, "ab", 0x07}, {3, 8, "cd", 0x07}},
       3, 10},
      {"line feed on row 23 scrolls", 23, 5, "\n", 1, {}, 23, 5},
      {"scroll row is light grey", 23, 5, esc("[44m") + "\n", 1, {}, 23, 5, 0x07, 0x17},
      {"column 80 of row 23 scrolls", 23, 80, "X", 1, {{22, 80, "X", 0x07}}, 23, 1},
      {"many lines scroll, status rows stay", 20, 1, "1\r\n2\r\n3\r\n4\r\n5\r\n6", 2,
       {{18, 1, "1", 0x1E}, {19, 1, "2", 0x1E}, {20, 1, "3", 0x1E}, {21, 1, "4", 0x1E},
        {22, 1, "5", 0x1E}, {23, 1, "6", 0x1E}},
       23, 2, 0x1E},

      // Cursor movement.
      {"up", 5, 5, esc("[A"), 0, {}, 4, 5},
      {"up on row 1 stays", 1, 5, esc("[A"), 0, {}, 1, 5},
      {"down", 5, 5, esc("[B"), 0, {}, 6, 5},
      {"down on row 23 stays", 23, 5, esc("[B"), 0, {}, 23, 5},
      {"right", 5, 5, esc("[C"), 0, {}, 5, 6},
      {"right at column 80 stays", 5, 80, esc("[C"), 0, {}, 5, 80},
      {"left", 5, 5, esc("[D"), 0, {}, 5, 4},
      {"left at column 1 stays", 5, 1, esc("[D"), 0, {}, 5, 1},
      {"up n", 10, 5, esc("[3A"), 0, {}, 7, 5},
      {"up 99 stops at row 1", 10, 5, esc("[99A"), 0, {}, 1, 5},
      {"down n stops at row 23", 21, 5, esc("[3B"), 0, {}, 23, 5},
      {"right 0 moves nothing", 5, 5, esc("[0C"), 0, {}, 5, 5},
      {"right n stops at 80", 5, 75, esc("[10C"), 0, {}, 5, 80},
      {"left 255 stops at column 1", 5, 40, esc("[255D"), 0, {}, 5, 1},
      {"count past 16 bits still stops at the edge", 10, 5, esc("[40000A"), 0, {}, 1, 5},
      {"home H", 9, 9, esc("[H"), 0, {}, 1, 1},
      {"home F", 9, 9, esc("[F"), 0, {}, 1, 1},
      {"row and column", 1, 1, esc("[7;12H"), 0, {}, 7, 12},
      {"F takes row and column too", 1, 1, esc("[7;12F"), 0, {}, 7, 12},
      {"row only goes to column 1", 9, 9, esc("[7H"), 0, {}, 7, 1},
      {"column above 80 taken as 80", 1, 1, esc("[10;90H"), 0, {}, 10, 80},
      {"row above 23 taken as 23", 1, 5, esc("[30H"), 0, {}, 23, 1},
      {"row without column digit does not move", 5, 5, esc("[5;H"), 0, {}, 5, 5},
      {"row and column 0 clamp to 1", 9, 9, esc("[0;0H"), 0, {}, 1, 1},
      {"column 0 clamps to 1", 9, 9, esc("[5;0H"), 0, {}, 5, 1},
      {"row 0 clamps to 1", 9, 9, esc("[0;5H"), 0, {}, 1, 5},
      {"huge row and column clamp", 9, 9, esc("[65535;65535H"), 0, {}, 23, 80},
      {"extra numbers are ignored", 9, 9, esc("[4;6;8H"), 0, {}, 4, 6},

      // Erase.
      {"2J clears rows 1-23 and homes", 10, 10, esc("[2J"), 0, {{1, 1, blank(80), 0x07, 23}}, 1, 1},
      {"2J clears in 07h not the colours", 10, 10, esc("[2J"), 0,
       {{1, 1, blank(80), 0x07, 23}}, 1, 1, 0x4E},
      {"J does nothing", 10, 10, esc("[J"), 0, {}, 10, 10},
      {"0J does nothing", 10, 10, esc("[0J"), 0, {}, 10, 10},
      {"1J does nothing", 10, 10, esc("[1J"), 0, {}, 10, 10},
      {"K erases to end of row", 3, 70, esc("[K"), 0, {{3, 70, blank(11), 0x07}}, 3, 70, 0x4E},
      {"K at column 1", 3, 1, esc("[K"), 0, {{3, 1, blank(80), 0x07}}, 3, 1},
      {"0K does nothing", 3, 70, esc("[0K"), 0, {}, 3, 70},
      {"2K does nothing", 3, 70, esc("[2K"), 0, {}, 3, 70},

      // Colours.
      {"bright red on blue", 1, 1, esc("[1;31;44m") + "X", 0, {{1, 1, "X", 0x1C}}, 1, 2, 0x07, 0x1C},
      {"m without number changes nothing", 1, 1, esc("[m") + "X", 0, {{1, 1, "X", 0x1E}}, 1, 2,
       0x1E, 0x1E},
      {"0m sets 07h", 1, 1, esc("[0m") + "X", 0, {{1, 1, "X", 0x07}}, 1, 2, 0x9E, 0x07},
      {"empty field after semicolon reads 0", 1, 1, esc("[5;m") + "X", 0, {{1, 1, "X", 0x07}}, 1, 2,
       0x1E, 0x07},
      {"empty field in the middle reads 0", 1, 1, esc("[1;;32m") + "X", 0, {{1, 1, "X", 0x02}}, 1, 2,
       0x1E, 0x02},
      {"blink sets bit 7", 1, 1, esc("[5m") + "X", 0, {{1, 1, "X", 0x87}}, 1, 2, 0x07, 0x87},
      {"bold sets bit 3", 1, 1, esc("[1m") + "X", 0, {{1, 1, "X", 0x0F}}, 1, 2, 0x07, 0x0F},
      {"foreground keeps bright and background", 1, 1, esc("[32m") + "X", 0, {{1, 1, "X", 0x1A}}, 1, 2,
       0x1E, 0x1A},
      {"background keeps blink and foreground", 1, 1, esc("[41m") + "X", 0, {{1, 1, "X", 0xCE}}, 1, 2,
       0x9E, 0xCE},
      {"ansi colour order", 1, 1,
       esc("[30m") + "0" + esc("[31m") + "1" + esc("[33m") + "3" + esc("[34m") + "4" + esc("[36m") +
           "6" + esc("[47m") + "7",
       0,
       {{1, 1, "0", 0x00}, {1, 2, "1", 0x04}, {1, 3, "3", 0x06}, {1, 4, "4", 0x01},
        {1, 5, "6", 0x03}, {1, 6, "7", 0x73}},
       1, 7, 0x07, 0x73},
      {"numbers outside the table change nothing", 1, 1, esc("[7m") + esc("[4m") + esc("[38;39m") + "X",
       0, {{1, 1, "X", 0x1E}}, 1, 2, 0x1E, 0x1E},
      {"last of several numbers wins", 1, 1, esc("[31;32;33m") + "X", 0, {{1, 1, "X", 0x06}}, 1, 2,
       0x07, 0x06},

      // Save and restore.
      {"s then u", 4, 9, esc("[s") + esc("[20;30H") + esc("[u"), 0, {}, 4, 9},
      {"s then 6n", 4, 9, esc("[s") + esc("[20;30H") + esc("[6n"), 0, {}, 4, 9},
      {"u before s goes to 1,1", 9, 9, esc("[u"), 0, {}, 1, 1},
      {"6n before s goes to 1,1", 9, 9, esc("[6n"), 0, {}, 1, 1},
      {"5n does nothing", 9, 9, esc("[5n"), 0, {}, 9, 9},
      {"s with a parameter does nothing", 4, 9, esc("[1s") + esc("[20;30H") + esc("[u"), 0, {}, 1, 1},

      // Broken and unknown sequences.
      {"question mark drops the sequence", 2, 2, esc("[?7h"), 0, {{2, 2, "7h", 0x07}}, 2, 4},
      {"ESC x shows the ESC glyph", 2, 2, esc("x"), 0, {{2, 2, "\x1bx", 0x07}}, 2, 4},
      {"ESC ESC [ starts anew", 5, 5, esc(esc("[A")), 0, {{5, 5, "\x1b", 0x07}}, 4, 6},
      {"ESC then line feed", 5, 5, esc("\n"), 0, {{5, 5, "\x1b", 0x07}}, 6, 6},
      {"high byte after bracket is dropped", 2, 2, esc("[\x9b") + "A", 0, {{2, 2, "A", 0x07}}, 2, 3},
      {"semicolon right after bracket is dropped", 2, 2, esc("[;5H"), 0, {{2, 2, "5H", 0x07}}, 2, 4},
      {"high byte ends parameters unseen", 2, 2, esc("[5\x9b") + "A", 0, {{2, 2, "A", 0x07}}, 2, 3},
      {"unknown final does nothing", 6, 6, esc("[5;3z"), 0, {}, 6, 6},
      {"unfinished sequence waits", 6, 6, esc("[12;4"), 0, {}, 6, 6},
      {"252 parameter characters still act", 2, 2, esc("[" + std::string(251, '0') + "5H"), 0, {}, 5, 1},
      {"253 parameter characters drop the sequence", 2, 2,
       esc("[" + std::string(252, '0') + "5") + "XH", 0, {{2, 2, "XH", 0x07}}, 2, 4},
      {"digits past the drop are text", 2, 2, esc("[" + std::string(252, '1') + "234m"), 0,
       {{2, 2, "34m", 0x07}}, 2, 5},
  };
  return table;
}

void prefill() {
  for (int r = 1; r <= 25; ++r) UIFill(r, 1, r, 80, fill_char(r), kFillAttr);
}

// Runs each table case from a reset machine: set colours and cursor, feed the input, build the
// expected screen, compare.
TEST(AnsiEmulator, SequencesGiveCellsCursorAndColours) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Console output adds up until a reset, so without this the cases after the bell case would
    // find its bell in their own output.
    pc::testing::reset_machine();
    statusline = 1;
    prefill();
    UIFore = static_cast<int16_t>(c.attr_before & 0x0F);
    UIBack = static_cast<int16_t>(c.attr_before >> 4);
    UICursorMove(c.row, c.column);
    // New for each case, because some end in the middle of a sequence and others rely on no cursor
    // position having been saved.
    OXANSIEMULATORCLASS emulator;
    for (unsigned char ch : c.input) emulator.Putc(ch);

    Screen want;
    // Scrolls come before changes because the changes give final positions. "ABCD" from (23, 78)
    // leaves "ABC" on row 22 and "D" on row 23; scrolling afterwards would move both up a row.
    for (int i = 0; i < c.scrolls; ++i) want.scroll_text_area();
    for (const Change& ch : c.changes)
      for (int r = 0; r < ch.rows; ++r)
        for (size_t i = 0; i < ch.text.size(); ++i) {
          // Nothing wraps here: a change has to end by column 80.
          want.ch[ch.row - 1 + r][ch.column - 1 + i] = static_cast<uint8_t>(ch.text[i]);
          want.attr[ch.row - 1 + r][ch.column - 1 + i] = static_cast<uint8_t>(ch.attr);
        }
    // Both loops stop at five wrong cells, so one scroll too many does not bury the log under a
    // failure for nearly every cell.
    int wrong = 0;
    for (int r = 1; r <= 25 && wrong < 5; ++r)
      for (int col = 1; col <= 80 && wrong < 5; ++col) {
        // Each cell takes two bytes, the character and then its attribute; (23, 5) lies at (22 *
        // 80 + 4) * 2 = 3528.
        const uint8_t* cell = pc::text_memory() + ((r - 1) * 80 + col - 1) * 2;
        if (cell[0] != want.ch[r - 1][col - 1] || cell[1] != want.attr[r - 1][col - 1]) {
          ++wrong;
          // The casts to int make the bytes print as numbers, not characters. std::hex stays in
          // force until std::dec, hence the switch back before the wanted character.
          ADD_FAILURE() << "cell (" << r << ", " << col << ") holds " << int(cell[0]) << "/"
                        << std::hex << int(cell[1]) << ", wanted " << std::dec
                        << int(want.ch[r - 1][col - 1]) << "/" << std::hex
                        << int(want.attr[r - 1][col - 1]);
        }
      }
    EXPECT_EQ(UICursorRow(), c.want_row);
    EXPECT_EQ(UICursorColumn(), c.want_column);
    // With no attr_after the colours must survive the input: "K erases to end of row" blanks cells
    // in 07h but leaves 4Eh current.
    int attr_after = c.attr_after < 0 ? c.attr_before : c.attr_after;
    EXPECT_EQ(UIBack * 16 + UIFore, attr_after);
    EXPECT_EQ(pc::testing::console_output(), c.stdout_text);
  }
}

// Whichever byte comes next, the text area must scroll exactly once, both status rows turn blank
// in 70h, and the cursor return to column 1 of row 23.
TEST(AnsiEmulator, CursorOnStatusRowsScrollsAndRedrawsStatusLine) {
  // The cursor is put on a status row before a glyph, or in the middle of
  // a sequence, whose next parameter character must put it back first.
  struct Case {
    std::string before, after;
  };
  // The split sequences also check that the digits read so far survive the scroll: "2" and "3;1H"
  // still make row 23, column 1, where the Z then lands.
  const Case cases[] = {{"", "Z"}, {esc("[2"), "3;1HZ"}, {esc("[23"), ";1HZ"}};
  for (int start_row : {24, 25}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(start_row) + " " + c.before + c.after);
      pc::testing::reset_machine();
      statusline = 0;  // the redraw then leaves the cleared rows as they are
      prefill();
      OXANSIEMULATORCLASS emulator;
      for (unsigned char ch : c.before) emulator.Putc(ch);
      // Column 10 is chosen so that a Z in column 1 proves the column was reset along with the
      // row.
      UICursorMove(start_row, 10);
      for (unsigned char ch : c.after) emulator.Putc(ch);
      // Each row holds the letter of the row below it, 'b' on row 1 to 'w' on row 22; a second
      // scroll would shift them again.
      for (int r = 1; r <= 22; ++r) EXPECT_EQ(pc::testing::screen_row(r), std::string(80, fill_char(r + 1)));
      EXPECT_EQ(pc::testing::screen_row(23), "Z" + blank(79));
      EXPECT_EQ(pc::testing::screen_attr(23, 1), 0x07);
      EXPECT_EQ(pc::testing::screen_attr(23, 80), 0x07);
      for (int r = 24; r <= 25; ++r) {
        EXPECT_EQ(pc::testing::screen_row(r), blank(80));
        // ASSERT ends the test at the first wrong cell instead of reporting up to 160 of them.
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(pc::testing::screen_attr(r, col), 0x70);
      }
      EXPECT_EQ(UICursorRow(), 23);
      EXPECT_EQ(UICursorColumn(), 2);
    }
  }
}

// The case above with statusline at 1: the 'o' triggers the redraw and the 'k' must follow it on
// row 23, so a redraw that kept the cursor for itself would show.
TEST(AnsiEmulator, StatusRedrawKeepsStatusColoursAndCursor) {
  reset_program();
  statusline = 1;
  prefill();
  UICursorMove(25, 1);
  OXANSIEMULATORCLASS emulator;
  for (unsigned char ch : std::string("ok")) emulator.Putc(ch);
  // Whatever the status line shows, it shows in 70h on its own two rows,
  // and the caller's text goes on where the emulator put the cursor.
  for (int r = 24; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(pc::testing::screen_attr(r, col), 0x70);
  EXPECT_EQ(pc::testing::screen_row(23).substr(0, 2), "ok");
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 3);
}

// The digits "1" and "2" arrive in separate loops and must join to row 12. The final H ends the
// sequence, so the '5' after it is drawn at (12, 3) and not taken as a parameter.
TEST(AnsiEmulator, StateCarriesAcrossCallsAndResets) {
  pc::testing::reset_machine();
  OXANSIEMULATORCLASS emulator;
  EXPECT_EQ(emulator.TerminalType(), 1);
  // One sequence split over calls, then plain text again.
  UICursorMove(1, 1);
  for (unsigned char ch : esc("[1")) emulator.Putc(ch);
  for (unsigned char ch : std::string("2;3")) emulator.Putc(ch);
  emulator.Putc('H');
  EXPECT_EQ(UICursorRow(), 12);
  EXPECT_EQ(UICursorColumn(), 3);
  emulator.Putc('5');
  // substr counts from 0, so index 2 is column 3.
  EXPECT_EQ(pc::testing::screen_row(12).substr(2, 1), "5");
}

// By the delays, the steps fall at 0, 500, 900, 1100, 2099 and 2199 ms, and bells ring at 0, 1100
// and 2199. The one at 1100 comes just 200 ms after bells that were swallowed, so a swallowed bell
// must not restart the second; the one at 2099 is 999 ms after the last that rang and stays
// silent.
TEST(AnsiEmulator, ABellRingsAtMostOnceASecond) {
  // Bells as a caller may send them: a burst, then one at a time.
  pc::testing::reset_machine();
  OXANSIEMULATORCLASS emulator;
  struct Step {
    unsigned wait_ms;  // before the bells
    int bells;
    size_t rung;       // bells rung in all afterwards
  } steps[] = {{0, 50, 1}, {500, 1, 1}, {400, 3, 1}, {200, 1, 2}, {999, 1, 2}, {100, 1, 3}};
  for (const Step& s : steps) {
    pc::delay(s.wait_ms);
    for (int i = 0; i < s.bells; ++i) emulator.Putc('\a');
    // The output is the total since the reset, which is why rung counts up over the steps.
    EXPECT_EQ(pc::testing::console_output(), std::string(s.rung, '\a')) << "at " << pc::now_ms() << " ms";
  }
}

TEST(AnsiEmulator, BaseInterfaceDefaults) {
  // The behaviour every emulator inherits unless it says otherwise.
  struct Minimal : EMULATORCLASS {
    // The one method Minimal supplies; the other calls below reach the base class's own versions.
    int Putc(unsigned char ch) override { return ch; }
  } m;
  EMULATORCLASS& e = m;
  EXPECT_EQ(e.mbhit(), 0);
  EXPECT_EQ(e.getmb(), 0);
  // The base hands the key code back unchanged, -1 included.
  EXPECT_EQ(e.CheckForKeyboardHit(315), 315);
  EXPECT_EQ(e.CheckForKeyboardHit(-1), -1);
  EXPECT_EQ(e.TerminalType(), 0);
  // A character put here is dropped: mbhit still reports nothing afterwards.
  e.putmb('x');
  EXPECT_EQ(e.mbhit(), 0);
}

}  // namespace
