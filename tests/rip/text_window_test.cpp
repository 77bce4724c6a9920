// The text window on the EGA planes: glyphs of each font where the cell
// geometry puts them, colours, wrap, scrolling, clipping to the screen, and
// the ANSI sequences and RIP commands that move the cursor or erase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rip_fixture.h"

namespace {

using riptest::kFonts;
using riptest::mega;
using riptest::RipTest;

// Corners are cells counted from 0, both ends included. The numbers go out in base 36: (0, 0, 79,
// 42, 0, 0) becomes "!|w0000271600", 79 being 2 * 36 + 7. The line feed only ends the RIP line; it
// does not move the text cursor.
std::string text_window(int left, int top, int right, int bottom, int wrap, int size) {
  return "!|w" + mega(left, 2) + mega(top, 2) + mega(right, 2) + mega(bottom, 2) + mega(wrap, 1) +
         mega(size, 1) + "\n";
}

// Column and row count from 0 within the text window, unlike ESC [ H, which counts from 1. Column
// 90, row 50 is sent as "2I1E", and a position beyond the window is kept as given.
std::string gotoxy(int column, int row) { return "!|g" + mega(column, 2) + mega(row, 2) + "\n"; }

// ------------------------------------------------------------- Glyphs ----

struct GlyphCase {
  // The window's corner and the cell inside it add up before scaling by the font: left 1 and
  // column 3 in the 7 x 14 font give x (1 + 3) * 7 = 28, top 1 and row 2 give y 42.
  int size, left, top, column, row;
  unsigned char ch;
  int x0, y0;  // where the cell must land on the screen
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the struct. The
// character is printed as a number because codes such as 0x01 would not be readable.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "font " << c.size << " char " << int(c.ch); }

class Glyphs : public RipTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(Glyphs, LandInTheirCellInTheTextColours) {
  const GlyphCase& c = GetParam();
  // Size codes above 4 draw with font 4, so the expected shape is looked up with the same limit;
  // kFonts[7] must not be read.
  const riptest::FontShape& f = kFonts[c.size > 4 ? 4 : c.size];
  feed("!");
  fill_screen(9);
  // The cursor is placed after the window is set, since a change of font size sends it home.
  // Colour 9 stays in the window, so a stray pixel next to the glyph can be told from its
  // background.
  feed(text_window(c.left, c.top, c.left + 20, c.top + 10, 1, c.size) + gotoxy(c.column, c.row));
  feed("\033[1;33m\033[41m");
  feed(std::string(1, static_cast<char>(c.ch)));
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(c.size > 4 ? 4 : c.size, c.x0, c.y0, c.ch, 14, 4));
  // The pixels around the cell keep their colour, in the display bytes the
  // cell shares with its neighbours too.
  for (int y = c.y0; y < c.y0 + f.height; ++y) {
    // A cell at the screen's left or top edge has no neighbour there to look at. In the 7-pixel
    // fonts the neighbours share display bytes with the cell: for x 7 to 13, pixel 14 lies in the
    // same byte as pixels 8 to 13.
    if (c.x0 > 0) { EXPECT_EQ(pc::ega_pixel(c.x0 - 1, y), 9) << "left of the cell, row " << y; }
    EXPECT_EQ(pc::ega_pixel(c.x0 + f.width, y), 9) << "right of the cell, row " << y;
  }
  for (int x = c.x0; x < c.x0 + f.width; ++x) {
    if (c.y0 > 0) { EXPECT_EQ(pc::ega_pixel(x, c.y0 - 1), 9) << "above the cell"; }
    EXPECT_EQ(pc::ega_pixel(x, c.y0 + f.height), 9) << "below the cell";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachFont, Glyphs,
    ::testing::Values(GlyphCase{0, 0, 0, 1, 2, 'A', 8, 16},      // x 8-15, y 16-23
                      GlyphCase{1, 0, 0, 1, 0, 'A', 7, 0},       // x 7-13 across two bytes
                      GlyphCase{1, 0, 0, 2, 0, 'W', 14, 0},
                      GlyphCase{2, 3, 1, 2, 1, 'g', 40, 28},
                      GlyphCase{3, 1, 1, 3, 2, 0xDB, 28, 42},    // full block: every bit of the 7
                      GlyphCase{4, 2, 0, 0, 0, 'A', 32, 0},      // window left 2: pixel 32
                      GlyphCase{4, 0, 1, 3, 0, 0x01, 48, 14},
                      GlyphCase{7, 2, 0, 0, 0, 'M', 32, 0}));    // codes above 4 act as 4

TEST_F(RipTest, AllThreeBackgroundBitsAndFourForegroundBitsAreDrawn) {
  // back is the attribute the window keeps, shown_back the colour on the screen. Blink adds 8 to
  // the kept value, so red with blink is 4 + 8 = 12 but is painted as 4.
  struct {
    const char* sequence;
    int fore, back, shown_back;
  } cases[] = {
      {"\033[1;31m", 12, 0, 0},
      {"\033[5m\033[41m", 7, 12, 4},  // the blink bit is not shown
      {"\033[32;44m", 2, 1, 1},
      {"\033[1m\033[34m", 9, 0, 0},
      {"\033[1;99;36m", 11, 0, 0},
      {"\033[31m\033[0m", 7, 0, 0},
      {"\033[m", 7, 0, 0},  // no number: no action
      {"\033[47;30m", 0, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    // The form feed homes the cursor and restores colour 7 on 0, so no case inherits bold or blink
    // from the one before and each "x" lands in the first cell.
    feed("\f");
    feed(c.sequence);
    feed("x");
    rip->CursorOff();
    EXPECT_EQ(rip->text_window().text_fore, c.fore);
    EXPECT_EQ(rip->text_window().text_back, c.back);
    EXPECT_TRUE(cell_shows(0, 0, 0, 'x', c.fore, c.shown_back));
  }
}

// --------------------------------------------------------- Wrap, scroll --

TEST_F(RipTest, TextWrapsAtTheRightEdge) {
  // The wrap happens with the 80th character itself, not when the 81st arrives: the cursor is
  // already at column 0 of row 1 before "y" is sent.
  feed(std::string(80, 'x'));
  EXPECT_EQ(rip->text_window().cursor_x, 0);
  EXPECT_EQ(rip->text_window().cursor_y, 1);
  feed("y");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 0, 8, 'y', 7, 0));
  EXPECT_TRUE(cell_shows(0, 632, 0, 'x', 7, 0));
}

TEST_F(RipTest, WithoutWrapTheCellsBeyondTheWindowAreNotPainted) {
  feed(text_window(0, 0, 9, 5, 0, 0));
  fill_screen(9);
  // The window has columns 0 to 9. Ten characters are painted, up to x 79, and the other five only
  // advance the cursor to 15.
  feed(std::string(15, 'x'));
  rip->CursorOff();
  EXPECT_EQ(rip->text_window().cursor_x, 15);
  EXPECT_EQ(rip->text_window().cursor_y, 0);
  EXPECT_TRUE(cell_shows(0, 72, 0, 'x', 7, 0));
  EXPECT_TRUE(all_pixels(80, 0, 639, 7, 9));
  EXPECT_TRUE(all_pixels(0, 8, 639, 349, 9));
  // A line feed on the last row counts on without scrolling.
  feed("\r\n\n\n\n\n\n");
  // Six line feeds from row 0 give row 6, one below the window's last row, 5. With wrap on, the
  // last of them would have scrolled instead.
  EXPECT_EQ(rip->text_window().cursor_y, 6);
  EXPECT_TRUE(all_pixels(0, 8, 639, 349, 9));
}

TEST_F(RipTest, OneHundredCharactersOnAnEightyColumnRowWithoutWrap) {
  feed(text_window(0, 0, 79, 42, 0, 0));
  // Columns 80 to 99 are off the screen. At 80 bytes a pixel row, a write for column 80 would land
  // at the left end of the next pixel row, so the cells' bottom line would show up at y 8.
  feed(std::string(100, 'x'));
  rip->CursorOff();
  EXPECT_EQ(rip->text_window().cursor_x, 100);
  EXPECT_TRUE(cell_shows(0, 632, 0, 'x', 7, 0));
  EXPECT_TRUE(all_pixels(0, 8, 639, 15, 0));  // nothing ran onto the next row
}

// Window corners in cells of the given font, both ends included.
struct ScrollCase {
  int size, left, top, right, bottom;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << "font " << c.size << " window " << c.left << "-" << c.right; }

class Scrolling : public RipTest, public ::testing::WithParamInterface<ScrollCase> {};

// A line feed on the last row moves the window's pixels up one cell row,
// every plane, and nothing outside the window, even in the display bytes
// its edges share; the new bottom row has the text background.
TEST_P(Scrolling, MovesTheWindowUpOneRow) {
  const ScrollCase& c = GetParam();
  const riptest::FontShape& f = kFonts[c.size];
  // RIP_GOTOXY counts from the window's own top, so its last row is bottom - top, not bottom.
  feed(text_window(c.left, c.top, c.right, c.bottom, 1, c.size) + gotoxy(0, c.bottom - c.top));
  feed("\033[42m");
  // The cursor is taken off before the pattern is written, so that removing it cannot disturb the
  // pattern afterwards.
  rip->CursorOff();
  std::vector<uint8_t> before(640 * 350);
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      // All 16 colours occur, so every plane takes part. Moving by one cell row always changes the
      // value: 8 pixels add 104, which is 8 modulo 16, and 14 pixels add 182, which is 6. A pixel
      // that failed to move therefore cannot pass for one that did.
      before[y * 640 + x] = static_cast<uint8_t>((x * 7 + y * 13 + x / 5) % 16);
      pc::ega_set_pixel(x, y, before[y * 640 + x]);
    }
  feed("\n");
  rip->CursorOff();
  EXPECT_EQ(rip->text_window().cursor_y, c.bottom - c.top);
  // The +1 and -1 turn inclusive cells into inclusive pixels: columns 3 to 12 of a 7-pixel font
  // are x 21 to 90.
  int x0 = c.left * f.width, x1 = (c.right + 1) * f.width - 1;
  int y0 = c.top * f.height, y1 = (c.bottom + 1) * f.height - 1;
  if (y1 > 349) y1 = 349;
  int bad = 0;
  for (int y = 0; y < 350 && bad < 5; ++y)
    for (int x = 0; x < 640 && bad < 5; ++x) {
      int want = before[y * 640 + x];
      // A pixel inside the window takes the colour from one cell height below, as long as that is
      // still in the window; the rest is the new row in green. For y 8 to 39 in an 8-pixel font,
      // rows 8 to 31 come from 16 to 39 and rows 32 to 39 are colour 2.
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
        want = y + f.height <= y1 ? before[(y + f.height) * 640 + x] : 2;
      if (pc::ega_pixel(x, y) != want) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(pc::ega_pixel(x, y)) << ", want " << want;
        // Both loops end after five wrong pixels, since a scroll that fails altogether could
        // otherwise report up to 224,000.
        ++bad;
      }
    }
}

// The third case covers x 35 to 216: it starts inside byte 4 and reaches just one pixel into byte
// 27, so both edge masks are uneven.
INSTANTIATE_TEST_SUITE_P(EachFont, Scrolling,
                         ::testing::Values(ScrollCase{0, 2, 1, 20, 6},     // whole bytes
                                           ScrollCase{1, 3, 1, 12, 4},     // x 21-90: both edges partial
                                           ScrollCase{3, 5, 2, 30, 5},
                                           ScrollCase{1, 8, 0, 8, 3},      // one cell, x 56-62: inside one byte
                                           ScrollCase{4, 1, 0, 10, 3},
                                           ScrollCase{2, 0, 0, 79, 24}));  // the whole screen

TEST_F(RipTest, ALineFeedOnTheLastRowScrollsTheText) {
  // The line feed after "A" also puts the "!" of the RIP command at the start of a line. "B" is
  // written on row 42, the last, and the next line feed lifts it to row 41.
  feed("A\n" + gotoxy(5, 42) + "B\r\n");
  rip->CursorOff();
  EXPECT_EQ(rip->text_window().cursor_y, 42);
  EXPECT_TRUE(cell_shows(0, 40, 41 * 8, 'B', 7, 0));
  EXPECT_TRUE(all_pixels(0, 0, 639, 7, 0));  // the "A" went off the top
  EXPECT_TRUE(all_pixels(0, 42 * 8, 639, 349, 0));
}

// ------------------------------------------------------------ Clipping ---

TEST_F(RipTest, CellsOutsideTheScreenAreNotPainted) {
  feed("!");
  fill_screen(9);
  // Without wrap, a cursor beyond the right and bottom edges.
  feed("|w0000271600\n!|g2I1E\nXY\n");  // column 90, row 50
  // A 7-pixel cell that hangs over the right edge: pixels 637-643.
  feed(text_window(0, 0, 91, 42, 0, 1) + gotoxy(91, 0) + "\xDB\n");
  // A window wholly beyond the screen.
  feed(text_window(45, 30, 60, 40, 1, 4) + "Hello\r\nworld\033[2J\033[K");
  rip->CursorOff();
  EXPECT_TRUE(all_pixels(637, 0, 639, 7, 7));
  EXPECT_TRUE(all_pixels(0, 0, 636, 349, 9));
  EXPECT_TRUE(all_pixels(637, 8, 639, 349, 9));
  // Nothing was written into display memory below the last pixel row.
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t off = 350 * 80; off < 0x10000; ++off)
      ASSERT_EQ(pc::ega_plane_byte(plane, off), 0) << "plane " << plane << " offset " << off;
}

// ------------------------------------------------- Cursor and control ----

struct CursorCase {
  // The name labels the case and also becomes part of its test name, so it must stay unique after
  // punctuation and spaces turn into underscores. column and row are the cursor's final place,
  // counted from 0 in the window.
  const char* name;
  std::string input;
  int column, row;
};

const std::vector<CursorCase>& cursor_cases() {
  // Each case starts on the fixture's fresh window of 80 x 43 cells. Some results need counting:
  // in "ESC ESC starts again" the first ESC is drawn and takes one column, then 3 more give 4. In
  // "tab at the end of the row wraps" the tab writes spaces in columns 76 to 79, and the last one
  // wraps to row 1. In "wrap brings a cursor beyond the window back" row 50 is pulled to the last
  // row, 42.
  static const std::vector<CursorCase> cases = {
      {"position", "\033[5;10H", 9, 4},
      {"position beyond the window", "\033[99;99H", 79, 42},
      {"position 0 is taken as 1", "\033[5;10H\033[0;0H", 0, 0},
      {"row only", "\033[7H", 0, 6},
      {"F positions as H does", "\033[3;4F", 3, 2},
      {"semicolon without a column is dropped", "\033[3;3H\033[5;H", 2, 2},
      {"home", "\033[3;3H\033[H", 0, 0},
      {"up stops at row 0", "\n\033[3A", 0, 0},
      {"up by one", "\033[3;4H\033[A", 3, 1},
      {"up by n", "\033[5;4H\033[2A", 3, 2},
      {"left stops at column 0", "\033[D", 0, 0},
      {"left by n", "\033[1;9H\033[3D", 5, 0},
      {"right", "\033[C\033[5C", 6, 0},
      {"right stops at the last column", "\033[200C", 79, 0},
      {"down stops at the last row", "\033[B\033[99B", 0, 42},
      {"huge counts run to the edge", "\033[40;40H\033[65535A\033[65535D", 0, 0},
      {"save and restore", "\033[5;5H\033[sXYZ\033[1;1H\033[u", 4, 4},
      {"restore before save goes home", "\033[5;5H\033[u", 0, 0},
      {"K, s and u with a number do nothing", "\033[2;2H\033[1s\033[5;5H\033[1u\033[1K", 4, 4},
      {"device status report moves nothing", "\033[4;4H\033[6n", 3, 3},
      {"question mark ends the sequence", "\033[?7h", 2, 0},
      {"ESC then a letter shows both", "\033A", 2, 0},
      {"ESC ESC starts again", "\033\033[3C", 4, 0},
      {"unknown final byte", "\033[5;5Hab\033[5z", 6, 4},
      {"too many parameter digits", "\033[" + std::string(1100, '1') + "C", 79, 0},
      {"tab from column 7 writes one space", "abcdefg\t", 8, 0},
      {"tab from column 8 writes eight", "abcdefgh\t", 16, 0},
      {"tab at the end of the row wraps", "\033[1;77H\t", 0, 1},
      // RIP_GOTOXY's column " 1" is 64961, past the cap, with wrap off.
      {"tab far beyond the window ends", "!|w00004Q0Q00|g 100\n\t\r", 0, 0},
      {"backspace", "ab\b", 1, 0},
      {"backspace in column 0", "\b", 0, 0},
      {"bell", "\a", 0, 0},
      {"carriage return", "abc\r", 0, 0},
      {"line feed keeps the column", "abc\n", 3, 1},
      {"form feed homes", "abc\ndef\f", 0, 0},
      {"RIP_HOME", "abc\n!|H\n", 0, 0},
      {"RIP_GOTOXY beyond the window is kept", "!|g2I1E\n", 90, 50},
      {"wrap brings a cursor beyond the window back", "!|g2I1E\nX", 0, 42},
      {"same window, new wrap: cursor stays", "abc\n!|w0000271600\n", 3, 1},
      {"new font size: cursor home", "abc\n!|w0000271601\n", 0, 0},
  };
  return cases;
}

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorMoves : public RipTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMoves, EndWhereTheyShould) {
  feed(GetParam().input);
  EXPECT_EQ(rip->text_window().cursor_x, GetParam().column);
  EXPECT_EQ(rip->text_window().cursor_y, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CursorMoves, ::testing::ValuesIn(cursor_cases()),
                         [](const ::testing::TestParamInfo<CursorCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants no two names alike: "K, s and u" becomes "K__s_and_u".
                           std::string n;
                           // The cast is needed because isalnum is undefined for negative values,
                           // which a plain char may hold.
                           for (char ch : std::string(info.param.name)) n += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST_F(RipTest, RipTextWindowKeepsTheWrapFlagItWasGiven) {
  feed("!|w0000271600\n");
  EXPECT_EQ(rip->text_window().wrap, 0);
  EXPECT_EQ(rip->text_window().win_width, 80);
  // Read in base 36 as left 1, top 2, right 5, bottom 4, wrap 1, size 0. Both corners count, so
  // the width is 5 - 1 + 1 = 5 and the height 3.
  feed("!|w0102050410\n");
  EXPECT_EQ(rip->text_window().wrap, 1);
  EXPECT_EQ(rip->text_window().win_left, 1);
  EXPECT_EQ(rip->text_window().win_top, 2);
  EXPECT_EQ(rip->text_window().win_width, 5);
  EXPECT_EQ(rip->text_window().win_height, 3);
  EXPECT_EQ(rip->text_window().font_size, 0);
}

TEST_F(RipTest, EscHAndThenACharacterDrawsItAtHome) {
  // Homing erases nothing: "X" replaces only the "a", and the "b" next to it stays.
  feed("abc\ndef\033[HX");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 0, 0, 'X', 7, 0));
  EXPECT_TRUE(cell_shows(0, 8, 0, 'b', 7, 0));
}

TEST_F(RipTest, AnEscThatStartsNoSequenceIsDrawnAsAGlyph) {
  feed("\033A");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 0, 0, 27, 7, 0));
  EXPECT_TRUE(cell_shows(0, 8, 0, 'A', 7, 0));
  // The question mark ends the sequence, and ESC, "[" and "?" leave nothing on the screen. Only
  // the "7h" behind them is drawn, as ordinary text.
  feed("\f\033[?7h");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 0, 0, '7', 7, 0));
  EXPECT_TRUE(cell_shows(0, 8, 0, 'h', 7, 0));
}

TEST_F(RipTest, BackspaceBlanksTheCellItMovesTo) {
  feed("ab\b");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 0, 0, 'a', 7, 0));
  EXPECT_TRUE(all_pixels(8, 0, 15, 7, 0));
}

TEST_F(RipTest, EraseToTheEndOfTheRowInTheCurrentColours) {
  for (bool rip_command : {false, true}) {
    SCOPED_TRACE(rip_command ? "RIP_ERASE_EOL" : "ESC [ K");
    feed("\f");
    // ESC [ 1;4 H puts the cursor on column 3, x 24, so the "c" at x 16 must survive. The row
    // below holds text to show that the erase stays on one row.
    feed("abcdef\r\nabcdef\033[1;4H\033[44m");
    if (rip_command) {
      // No line feed is sent before the "!" in this branch: it would move the cursor to row 1 and
      // the wrong row would be erased.
      rip->NonANSIParsingOn();
      feed("!|>\n");
    } else {
      feed("\033[K");
    }
    rip->CursorOff();
    EXPECT_TRUE(cell_shows(0, 16, 0, 'c', 7, 0));
    EXPECT_TRUE(all_pixels(24, 0, 639, 7, 1));
    EXPECT_TRUE(cell_shows(0, 40, 8, 'f', 7, 0));
  }
}

TEST_F(RipTest, FormFeedAndEsc2JClearTheWindowInTheDefaultColours) {
  for (const char* clear : {"\f", "\033[2J"}) {
    SCOPED_TRACE(clear);
    // Colours other than the defaults are set first, so a clear that used the current background
    // would leave blue. 43 rows of 8 pixels end at y 343, the limit checked below.
    feed("\033[44;33mHello\r\nworld");
    feed(clear);
    rip->CursorOff();
    EXPECT_EQ(rip->text_window().text_back, 0);
    EXPECT_EQ(rip->text_window().text_fore, 7);
    EXPECT_EQ(rip->text_window().cursor_x, 0);
    EXPECT_EQ(rip->text_window().cursor_y, 0);
    EXPECT_TRUE(all_pixels(0, 0, 639, 343, 0));
  }
  // Other numbers do nothing.
  feed("ab\033[1J\033[J");
  rip->CursorOff();
  EXPECT_TRUE(cell_shows(0, 8, 0, 'b', 7, 0));
}

TEST_F(RipTest, AClearOnlyPaintsTheWindow) {
  struct {
    int left, top, right, bottom, size;
    // Worked out from the cells: columns 3 to 12 at 7 pixels are x 21 to 90, and rows 0 to 2 at 14
    // pixels are y 0 to 41.
    int x0, y0, x1, y1;  // the window's pixels
  } cases[] = {
      {2, 3, 5, 6, 0, 16, 24, 47, 55},
      {3, 1, 12, 4, 1, 21, 8, 90, 39},   // edges inside display bytes
      {8, 0, 8, 2, 3, 56, 0, 62, 41},    // one cell inside one byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    feed("\n!");
    fill_screen(9);
    // The blue "x" is drawn first, so black in the window proves both that the glyph is gone and
    // that the form feed dropped the blue.
    feed(text_window(c.left, c.top, c.right, c.bottom, 1, c.size) + "\033[44mx\f");
    rip->CursorOff();
    EXPECT_TRUE(all_pixels(c.x0, c.y0, c.x1, c.y1, 0));
    // These four strips, above, below, left and right, together cover the whole screen outside the
    // window.
    EXPECT_TRUE(all_pixels(0, 0, 639, c.y0 - 1, 9));
    EXPECT_TRUE(all_pixels(0, c.y1 + 1, 639, 349, 9));
    EXPECT_TRUE(all_pixels(0, c.y0, c.x0 - 1, c.y1, 9));
    EXPECT_TRUE(all_pixels(c.x1 + 1, c.y0, 639, c.y1, 9));
  }
}

TEST_F(RipTest, GlyphPaintingLeavesTheRegistersAsEverybodyExpectsThem) {
  // Between them these lines paint glyphs in two fonts, move the cursor, wrap and feed lines, so
  // the registers are read after several drawing paths have run.
  feed("\033[1;34;43mA\033[1;3H\n!|w0000271603\n");
  feed(std::string(200, 'x') + "\n\n\n");
  // Each register is reached by writing its index to one port and reading its value from the next.
  // A map mask or bit mask left narrowed would make later drawing lose planes or pixels.
  pc::outportb(0x3C4, 2);
  EXPECT_EQ(pc::inportb(0x3C5) & 0x0F, 0x0F);  // map mask: all planes
  pc::outportb(0x3CE, 8);
  EXPECT_EQ(pc::inportb(0x3CF), 0xFF);  // bit mask
  pc::outportb(0x3CE, 5);
  EXPECT_EQ(pc::inportb(0x3CF) & 3, 0);  // write mode 0
}

}  // namespace
