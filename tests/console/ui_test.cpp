// The local text-screen primitives, keyboard, colour helpers and windows,
// checked on video memory, the BIOS cursor and the program's output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/ui.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/reset_program.h"

namespace {

using pc::testing::screen_attr;
using pc::testing::screen_row;

// Every cell gets a character and an attribute of its own, so that any
// misplaced copy shows.
void pattern() {
  // Characters run from 33 to 122, so no patterned cell is blank. Neighbouring cells differ in
  // character and attribute: (1,8) and (2,1) share character 48, yet their attributes are 9 and 3.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) UIFillOne(r, c, 33 + (r * 7 + c) % 90, (r + c) & 0x7F);
}

std::vector<uint8_t> screen() {
  // The copy holds 25 x 80 cells of two bytes, so a snapshot taken before a call does not change
  // with the screen.
  const uint8_t* t = pc::text_memory();
  return std::vector<uint8_t>(t, t + 4000);
}

// Rows and columns count from 1. Cell (3,5) is cell 2 * 80 + 4 = 164, so its character is byte 328
// and its attribute byte 329.
uint8_t ch_at(const std::vector<uint8_t>& s, int r, int c) { return s[((r - 1) * 80 + c - 1) * 2]; }
uint8_t attr_at(const std::vector<uint8_t>& s, int r, int c) {
  return s[((r - 1) * 80 + c - 1) * 2 + 1];
}

// The 1 MB around the text screen, to see that nothing is written past it.
std::vector<uint8_t> around_screen() {
  // The copy runs from B0000h to BFFFFh, which puts the text screen at offset 8000h with memory to
  // check on both sides of it.
  const uint8_t* base = pc::mk_fp(0xB000, 0);
  return std::vector<uint8_t>(base, base + 0x10000);
}

void fresh() { reset_program(); }

TEST(TextScreen, FillSaveRestore) {
  fresh();
  pattern();
  std::vector<uint8_t> before = screen();
  unsigned char saved[4000];
  // Both corners belong to the rectangle: 4 rows of 8 cells, or 64 bytes in the buffer.
  UISave(3, 5, 6, 12, saved);
  UIFill(3, 5, 6, 12, 'x', 0x4E);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      bool inside = r >= 3 && r <= 6 && c >= 5 && c <= 12;
      ASSERT_EQ(screen_row(r)[c - 1], inside ? 'x' : static_cast<char>(ch_at(before, r, c)));
      ASSERT_EQ(screen_attr(r, c), inside ? 0x4E : attr_at(before, r, c));
    }
  // The buffer is row by row, character then attribute.
  EXPECT_EQ(saved[0], ch_at(before, 3, 5));
  EXPECT_EQ(saved[1], attr_at(before, 3, 5));
  // A saved row takes 8 * 2 = 16 bytes, so the second row starts at 16 and the attribute of the
  // last cell is byte 63.
  EXPECT_EQ(saved[16], ch_at(before, 4, 5));
  EXPECT_EQ(saved[63], attr_at(before, 6, 12));
  UIRestore(3, 5, 6, 12, saved);
  EXPECT_EQ(screen(), before);

  // At the full width of 80 columns the buffer layout matches video memory, so the two compare
  // byte for byte.
  UISave(1, 1, 25, 80, saved);
  EXPECT_EQ(std::memcmp(saved, before.data(), 4000), 0);
  UIFillOne(25, 80, 'q', 0x12);
  EXPECT_EQ(screen_row(25)[79], 'q');
  EXPECT_EQ(screen_attr(25, 80), 0x12);
}

TEST(TextScreen, MoveOverlappingBothWays) {
  struct MoveCase {
    // The source is given by both its corners, the destination by its top left corner alone.
    int top, left, bottom, right, row, column;
  };
  const MoveCase moves[] = {
      {2, 1, 23, 80, 1, 1},    // the scroll: up one row
      {1, 1, 22, 80, 2, 1},    // down one row
      {5, 10, 8, 30, 5, 14},   // right within the same rows
      {5, 10, 8, 30, 5, 3},    // left within the same rows
      {5, 10, 8, 30, 7, 12},   // down and right, overlapping
      {5, 10, 8, 30, 3, 5},    // up and left, overlapping
      {10, 60, 12, 70, 20, 1}, // apart
  };
  for (const MoveCase& m : moves) {
    SCOPED_TRACE(testing::Message() << m.top << "," << m.left << " -> " << m.row << "," << m.column);
    fresh();
    pattern();
    std::vector<uint8_t> before = screen();
    UIMove(m.top, m.left, m.bottom, m.right, m.row, m.column);
    std::vector<uint8_t> after = screen();
    // These are one less than the height and width, which makes the destination bounds below
    // inclusive.
    int h = m.bottom - m.top, w = m.right - m.left;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        bool dest = r >= m.row && r <= m.row + h && c >= m.column && c <= m.column + w;
        // Each destination cell is traced back to its source. For the move to (7,12), cell (8,13)
        // must hold what (6,11) held. Comparing with the screen before the move catches a copy
        // that runs in the wrong direction and reads cells it has already overwritten.
        int sr = dest ? r - m.row + m.top : r, sc = dest ? c - m.column + m.left : c;
        ASSERT_EQ(ch_at(after, r, c), ch_at(before, sr, sc)) << r << "," << c;
        ASSERT_EQ(attr_at(after, r, c), attr_at(before, sr, sc)) << r << "," << c;
      }
  }
}

// The first move puts rows 2 to 23 on rows 1 to 22, and the second puts them back. Row 1 is left
// with the old row 2, so the comparison starts at byte 160, the beginning of row 2.
TEST(TextScreen, ScrollThenReverseRestoresRows2To23) {
  fresh();
  pattern();
  std::vector<uint8_t> before = screen();
  UIMove(2, 1, 23, 80, 1, 1);
  UIMove(1, 1, 22, 80, 2, 1);
  std::vector<uint8_t> after = screen();
  EXPECT_TRUE(std::equal(after.begin() + 160, after.end(), before.begin() + 160));
}

TEST(TextScreen, OffScreenRectanglesStayOnScreen) {
  // A caller's slip must not reach the memory beyond the 4000 cells.
  fresh();
  std::vector<uint8_t> outside = around_screen();
  // Clipped to rows 20 to 25 and columns 70 to 80.
  UIFill(20, 70, 30, 95, '#', 0x1F);
  // Of this rectangle just cell (1,1) is on the screen, so the cell beside it must stay blank.
  UIFill(0, 0, 1, 1, '#', 0x1F);
  EXPECT_EQ(screen_row(1).substr(0, 2), "# ");
  UIFillOne(26, 1, '#', 0x1F);
  UIFillOne(0, 81, '#', 0x1F);
  // The source is on the screen, but the destination would reach row 27 and column 85.
  UIMove(20, 70, 25, 80, 22, 75);
  UIMove(1, 1, 3, 3, 0, -1);
  UIMove(20, 1, 25, 80, 22, 1);  // whole rows, partly below the screen
  UIMove(1, 1, 5, 80, -1, 1);    // whole rows, partly above it
  // Sized for the whole rectangle, 11 rows by 26 columns, including the part that lies off the
  // screen.
  unsigned char buf[2 * 11 * 26] = {};
  UISave(20, 70, 30, 95, buf);
  UIRestore(20, 70, 30, 95, buf);
  // Three cells are left before the end of the screen, so "def" has nowhere to go.
  UIOutStr(25, 78, "abcdef");
  std::vector<uint8_t> now = around_screen();
  for (size_t i = 0; i < now.size(); ++i) {
    bool is_screen = i >= 0x8000 && i < 0x8000 + 4000;
    if (!is_screen) { ASSERT_EQ(now[i], outside[i]) << "B000:" << std::hex << i; }
  }
  EXPECT_EQ(screen_row(25).substr(77), "abc");
  // Row 20 lies above the destinations of the moves to row 22, so the clipped fill still shows
  // there in columns 70 to 80.
  EXPECT_EQ(screen_row(20).substr(69), std::string(11, '#'));
}

TEST(TextScreen, OutStrAndCenterKeepAttributesAndCursor) {
  fresh();
  UIFill(1, 1, 25, 80, '.', 0x3A);
  // The cursor is parked away from the text, so a string call that moves it shows at the end.
  UICursorMove(7, 7);
  UIOutStr(2, 78, "hello");  // runs on to the next row
  EXPECT_EQ(screen_row(2).substr(77), "hel");
  EXPECT_EQ(screen_row(3).substr(0, 3), "lo.");
  EXPECT_EQ(screen_attr(2, 78), 0x3A);
  EXPECT_EQ(screen_attr(3, 2), 0x3A);
  UICenter(5, 40, "abcde");  // starts at 40 - 5 / 2 = 38
  EXPECT_EQ(screen_row(5).substr(36, 7), ".abcde.");
  UICenter(6, 40, "abcd");   // starts at 38
  EXPECT_EQ(screen_row(6).substr(36, 6), ".abcd.");
  EXPECT_EQ(UICursorRow(), 7);
  EXPECT_EQ(UICursorColumn(), 7);
}

TEST(TextScreen, PutcTeletype) {
  fresh();
  // Each row gets its own letter, row 22 'v', row 23 'w' and row 24 'x', so a scroll shows which
  // rows moved.
  for (int r = 1; r <= 25; ++r) UIFill(r, 1, r, 80, 'a' + r - 1, 0x1E);
  UIFore = 14;
  UIBack = 1;
  UICursorMove(1, 79);
  EXPECT_EQ(UIPutc('A'), 'A');
  UIPutc('B');  // column 80: wraps
  EXPECT_EQ(screen_row(1).substr(78), "AB");
  EXPECT_EQ(screen_attr(1, 80), 0x1E);
  EXPECT_EQ(UICursorRow(), 2);
  EXPECT_EQ(UICursorColumn(), 1);
  // From column 1 a backspace goes back to the end of the row above.
  UIPutc(8);
  EXPECT_EQ(UICursorRow(), 1);
  EXPECT_EQ(UICursorColumn(), 80);
  EXPECT_EQ(screen_row(1)[79], 'B');  // backspace erases nothing
  UICursorMove(23, 40);
  // Row 23 is the last row of the text area, so the line feed moves the text up instead of the
  // cursor down.
  UIPutc(10);  // scroll, column kept
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 40);
  EXPECT_EQ(screen_row(22), std::string(80, 'w'));
  EXPECT_EQ(screen_row(23), std::string(80, ' '));
  EXPECT_EQ(screen_attr(23, 1), 0x07);  // whatever the colours
  // The status rows take no part in the scroll.
  EXPECT_EQ(screen_row(24), std::string(80, 'x'));
  UIPutc(13);
  EXPECT_EQ(UICursorColumn(), 1);
  // Other control characters are glyphs.
  UIPutc(7);
  // The carriage return left the cursor in column 1, so the glyph lands there.
  EXPECT_EQ(screen_row(23)[0], 7);
  EXPECT_EQ(UICursorColumn(), 2);
  // Below the text area a line feed goes on to row 25 and no further.
  UICursorMove(24, 5);
  UIPutc(10);
  UIPutc(10);
  EXPECT_EQ(UICursorRow(), 25);
  // The second line feed on row 25 must not scroll, or row 24 would have lost its letters.
  EXPECT_EQ(screen_row(24), std::string(80, 'x'));
}

TEST(TextScreen, CursorShapeAndVisibility) {
  fresh();
  UICursorSet(6, 7);
  EXPECT_EQ(UIIsCursorOn(), 1);
  EXPECT_TRUE(pc::cursor_visible());
  UICursorOff();
  EXPECT_EQ(UIIsCursorOn(), 0);
  EXPECT_FALSE(pc::cursor_visible());
  UICursorOn();
  EXPECT_EQ(UIIsCursorOn(), 1);
  pc::REGS r{};
  // BIOS video function 03h returns the cursor shape, its start line in CH and its end line in CL.
  r.h.ah = 0x03;
  pc::int86(0x10, &r, &r);
  EXPECT_EQ(r.h.ch, 6);
  EXPECT_EQ(r.h.cl, 7);
  UICursorSet(0, 13);  // a block cursor, kept from now on
  UICursorOff();
  UICursorOn();
  r.h.ah = 0x03;
  pc::int86(0x10, &r, &r);
  EXPECT_EQ(r.h.ch, 0);
  EXPECT_EQ(r.h.cl, 13);

  UICursorMove(12, 34);
  EXPECT_EQ(pc::cursor_row(), 11);  // the BIOS counts from 0
  EXPECT_EQ(pc::cursor_column(), 33);
  EXPECT_EQ(UICursorRow(), 12);
  EXPECT_EQ(UICursorColumn(), 34);
}

TEST(TextScreen, InitializeAndColourModes) {
  struct ModeCase {
    uint8_t mode;
    uint8_t after;  // mode after UIInitialize
    int colour;
  };
  // The 40-column modes 0 and 1 and graphics mode 12h are replaced by mode 3, while the 80-column
  // text modes 2, 3 and 7 are kept. Modes 2 and 7 count as monochrome.
  const ModeCase modes[] = {{0, 3, 1}, {1, 3, 1}, {2, 2, 0}, {3, 3, 1}, {7, 7, 0}, {0x12, 3, 1}};
  for (const ModeCase& m : modes) {
    SCOPED_TRACE(int(m.mode));
    fresh();
    pc::REGS r{};
    // AH is zero from the initialiser, which makes this the BIOS call that sets the video mode.
    r.h.al = m.mode;
    pc::int86(0x10, &r, &r);
    UIInitialize();
    EXPECT_EQ(pc::video_mode(), m.after);
    EXPECT_EQ(UIIsColor(), m.colour);
    // An EGA answers: writes stay direct to B800h.
    EXPECT_EQ(UIDirect, 1);
    EXPECT_EQ(UIDisplaySeg, 0xB800);
  }
}

// Stands in for a CGA's status and mode-control ports and counts what the
// console does with them.
struct CgaPorts : pc::Device {
  std::vector<uint8_t> mode_writes;
  int status_reads = 0;
  bool port_in(uint16_t port, uint8_t& value) override {
    if (port != 0x3DA) return false;
    // Odd reads return 09h and even reads 0, so a loop that waits for either state ends within two
    // reads.
    value = (++status_reads & 1) ? 0x09 : 0x00;
    return true;
  }
  bool port_out(uint16_t port, uint8_t value) override {
    // Writes to other ports are declined and not recorded.
    if (port != 0x3D8) return false;
    mode_writes.push_back(value);
    return true;
  }
};

TEST(TextScreen, CgaBlanksOncePerBlockAndWaitsPerCell) {
  fresh();
  CgaPorts cga;
  pc::attach_device(&cga);
  // Turns off direct writes, so that the console goes through the CGA ports. It is set back to 1
  // at the end for the tests that follow.
  UIDirect = 0;
  // The BIOS keeps its copy of the mode-control register at 0040:0065.
  pc::pokeb(0x0040, 0x0065, 0x29);
  UIFill(1, 1, 23, 80, '*', 0x07);
  UIMove(2, 1, 23, 80, 1, 1);
  // The fill and the move each write 25h and then put back the 29h poked above, one pair per block
  // however many cells it has.
  EXPECT_EQ(cga.mode_writes, (std::vector<uint8_t>{0x25, 0x29, 0x25, 0x29}));
  EXPECT_EQ(screen_row(1), std::string(80, '*'));
  int reads = cga.status_reads;
  UIOutStr(5, 1, "ab");
  UIFillOne(6, 1, 'c', 0x07);
  EXPECT_GE(cga.status_reads - reads, 3 * 2);  // a retrace wait for each cell
  EXPECT_EQ(cga.mode_writes.size(), 4u);       // single cells do not blank
  EXPECT_EQ(screen_row(5).substr(0, 2), "ab");
  EXPECT_EQ(screen_row(6)[0], 'c');
  EXPECT_TRUE(pc::interrupts_enabled());
  UIDirect = 1;
  // The device is a local object, so it must be detached before it goes out of scope.
  pc::detach_device(&cga);
}

TEST(Keyboard, KeyCodes) {
  fresh();
  EXPECT_EQ(UIKeyPressed(), 0);
  // Extended keys are 256 plus the scan code, so Home is 256 + 71 = 327. The 255 is the highest
  // plain code and must not be taken for an extended one.
  for (int key : {13, 27, int('a'), 255, 256 + 71, 315, 324}) pc::testing::script_key(key);
  EXPECT_EQ(UIKeyPressed(), 1);
  EXPECT_EQ(UIKeyPressed(), 1);  // the key stays in the buffer
  EXPECT_EQ(UIGetKey(), 13);
  EXPECT_EQ(UIGetKey(), 27);
  EXPECT_EQ(UIGetKey(), 'a');
  EXPECT_EQ(UIGetKey(), 255);
  EXPECT_EQ(UIGetKey(), 327);  // Home
  EXPECT_EQ(UIGetKey(), 315);  // F1
  EXPECT_EQ(UIGetKey(), 324);  // F10
  EXPECT_EQ(UIKeyPressed(), 0);
}

TEST(Keyboard, GetKeyWaitsForALateKey) {
  fresh();
  // The key arrives at 90000 ms on the machine's clock, so UIGetKey has to let that time pass
  // before it returns.
  pc::testing::script_key('z', 90000);
  EXPECT_EQ(UIGetKey(), 'z');
  EXPECT_GE(pc::now_ms(), 90000);
}

TEST(ColourHelpers, SetTextAttribute) {
  struct C {
    int attr, n, want;
  };
  // A colour code replaces its own three bits and keeps the rest: 41 on 87h keeps the blink bit
  // and foreground 7 and sets background 4, giving C7h. ANSI and PC number the colours
  // differently, so 31 gives 4 and 34 gives 1. The last two rows are codes that must leave the
  // attribute alone.
  const C table[] = {
      {0xFF, 0, 0x07}, {0x10, 1, 0x18}, {0x01, 5, 0x81}, {0x1F, 30, 0x18}, {0x18, 31, 0x1C},
      {0x00, 32, 0x02}, {0x00, 33, 0x06}, {0x00, 34, 0x01}, {0x00, 35, 0x05}, {0x00, 36, 0x03},
      {0x0F, 37, 0x0F}, {0xF7, 40, 0x87}, {0x87, 41, 0xC7}, {0x07, 44, 0x17}, {0x07, 47, 0x77},
      {0x1E, 7, 0x1E}, {0x1E, 4, 0x1E}, {0x1E, 2, 0x1E}, {0x1E, 38, 0x1E}, {0x1E, 48, 0x1E},
      {0x1E, 29, 0x1E}, {0x1E, -1, 0x1E},
  };
  for (const C& c : table) EXPECT_EQ(SetTextAttribute(c.attr, c.n), c.want) << c.attr << " " << c.n;
}

TEST(ColourHelpers, IbmToAnsi) {
  struct C {
    int attr;
    const char* want;
  };
  // Each string starts with a reset, so the result does not depend on earlier colours. For 8Eh,
  // blink gives 5, the bright bit 1, foreground 6 gives 33 and background 0 gives 40.
  const C table[] = {
      {0x07, "\033[0;37;40m"},     {0x1F, "\033[0;1;37;44m"}, {0x8E, "\033[0;5;1;33;40m"},
      {0x00, "\033[0;30;40m"},     {0x4C, "\033[0;1;31;41m"}, {0xFF, "\033[0;5;1;37;47m"},
      {0x62, "\033[0;32;43m"},     {0x35, "\033[0;35;46m"},
  };
  for (const C& c : table) {
    char buf[16];
    // The filler makes a missing terminator show in the string comparison.
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(ibmtoansi(c.attr, buf), buf);
    EXPECT_STREQ(buf, c.want);
    // The longest sequence, blinking and bright, has 14 characters, so callers need 15 bytes with
    // the terminator.
    EXPECT_LE(std::strlen(buf) + 1, 15u);
  }
}

TEST(StringHelpers, AscbinAndStrChar) {
  struct C {
    const char* text;
    int16_t want;
    int consumed;
  };
  // The value wraps at 16 bits: 65535 reads as -1 and 70000 as 70000 - 65536 = 4464. The returned
  // pointer stops at the first character that is not a digit.
  const C table[] = {
      {"123;4", 123, 3}, {";5", 0, 0}, {"", 0, 0}, {"007x", 7, 3}, {"65535", -1, 5},
      {"65536", 0, 5},   {"70000H", 4464, 5}, {"9", 9, 1},
  };
  for (const C& c : table) {
    // No case expects 99, so text without digits must really store 0.
    int16_t v = 99;
    const char* end = ascbin(c.text, &v);
    EXPECT_EQ(v, c.want) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
  }
  char s[8] = "ab";
  EXPECT_EQ(StrChar(s, 'c'), s);
  EXPECT_STREQ(s, "abc");
  StrChar(s, 0xDB);
  EXPECT_EQ(static_cast<unsigned char>(s[3]), 0xDB);
  EXPECT_EQ(s[4], '\0');
}

TEST(Windows, OpenDrawsAndCloseRestores) {
  struct Frame {
    int style;
    const char* top;  // the top row of a 3 x 5 window
    const char* middle;
  };
  // Style 0 draws nothing, so the double frame needs a higher bit set while the low two bits stay
  // 0.
  const Frame frames[] = {
      {0x100 | 0, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA"},  // style & 3 = 0: double
      {1, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3"},
      {3, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3"},
      {2, "     ", "     "},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.style);
    fresh();
    pattern();
    UICursorSet(6, 7);
    UICursorMove(20, 30);
    std::vector<uint8_t> before = screen();
    UIWINDOW* w = UIWinOpen(4, 10, 6, 14, f.style, 0x1F);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(screen_row(4).substr(9, 5), f.top);
    EXPECT_EQ(screen_row(5).substr(9, 5), f.middle);
    const char* bottom = f.style == 2 ? "     " : (f.style & 3) == 0 ? "\xC8\xCD\xCD\xCD\xBC" : "\xC0\xC4\xC4\xC4\xD9";
    EXPECT_EQ(screen_row(6).substr(9, 5), bottom);
    for (int c = 10; c <= 14; ++c) EXPECT_EQ(screen_attr(5, c), 0x1F);
    // Opening puts the cursor in the window's top left corner and hides it. Closing must bring
    // back the position, the visibility and the cells beneath.
    EXPECT_EQ(UICursorRow(), 4);
    EXPECT_EQ(UICursorColumn(), 10);
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_EQ(UIWinClose(w), nullptr);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(UICursorRow(), 20);
    EXPECT_EQ(UICursorColumn(), 30);
    EXPECT_EQ(UIIsCursorOn(), 1);
  }
}

TEST(Windows, StyleZeroSavesWithoutDrawingAndHiddenCursorStaysHidden) {
  fresh();
  pattern();
  std::vector<uint8_t> before = screen();
  // The cursor is hidden before the window opens, so closing must return to that state and not
  // simply switch it on.
  UICursorOff();
  UIWINDOW* w = UIWinOpen(1, 1, 25, 80, 0, 0x70);
  EXPECT_EQ(screen(), before);
  // Wipes the whole screen, so the old contents can come back only from what the window saved.
  UIFill(1, 1, 25, 80, ' ', 0x07);
  UIWinClose(w);
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(UIIsCursorOn(), 0);
  EXPECT_EQ(UIWinClose(nullptr), nullptr);
}

TEST(Windows, NoMemoryEndsTheProgram) {
  // The first allocation (the record) or the second (the saved screen)
  // finds no memory.
  for (int which : {1, 2}) {
    SCOPED_TRACE(which);
    fresh();
    // Allows no allocation in the first case and one in the second.
    pc::testing::allow_allocations(which - 1);
    int code = pc::testing::exit_code_of([] { UIWinOpen(2, 2, 10, 40, 1, 0x1F); });
    // Lifts the limit before the checks, which may allocate memory themselves.
    pc::testing::allow_allocations(-1);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(pc::testing::console_output(), "Not enough memory to open window\n");
    // Columns 2 to 4 of row 2 are where the top left of the frame would be.
    EXPECT_EQ(screen_row(2).substr(1, 3), "   ");  // nothing was drawn
  }
}

}  // namespace
