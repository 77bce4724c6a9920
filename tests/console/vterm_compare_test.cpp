// Whole ANSI screens drawn by the local emulator and by libvterm, a
// standard terminal emulator, from the same bytes. libvterm gets a 23-row
// screen, the emulator's text area. The screens keep to what both do the
// same way by design: no write into column 80 just before a line end
// (libvterm defers the wrap, the emulator wraps at once), erases and
// scrolls in the default colours (libvterm erases in the current
// background), no backspace across a row, no control glyphs, no bytes
// 80h-9Fh (C1 controls to libvterm).
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "console/emulator.h"
#include "console/ui.h"
#include "pc/hardware.h"
#include "pc/testing.h"

namespace {

constexpr int kRows = 23;

std::string esc(const std::string& s) { return "\033[" + s; }
std::string at(int row, int column) {
  return esc(std::to_string(row) + ";" + std::to_string(column) + "H");
}

int pc_colour(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c))
    return background ? 0 : 7;
  if (VTERM_COLOR_IS_INDEXED(&c)) return pc::kAnsiToPcColor[c.indexed.idx & 7] | (c.indexed.idx & 8);
  return -1;
}

struct Reference {
  uint8_t ch[kRows][80];
  uint8_t attr[kRows][80];
  int row, column;
};

Reference run_vterm(const std::string& bytes) {
  VTerm* vt = vterm_new(kRows, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // libvterm's 8-bit input drops the high bit of A0h-FFh; as UTF-8 of the
  // same code points each code page 437 byte compares with its code point.
  std::string utf8;
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      utf8 += static_cast<char>(b);
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  vterm_input_write(vt, utf8.data(), utf8.size());
  Reference ref{};
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      ref.ch[r][c] = static_cast<uint8_t>(cell.chars[0] ? cell.chars[0] : ' ');
      int fg = pc_colour(cell.fg, false), bg = pc_colour(cell.bg, true);
      ref.attr[r][c] = static_cast<uint8_t>(fg | (cell.attrs.bold ? 8 : 0) | (bg << 4) |
                                            (cell.attrs.blink ? 0x80 : 0));
    }
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  ref.row = pos.row + 1;
  ref.column = pos.col + 1;
  vterm_free(vt);
  return ref;
}

void expect_same_screen(const std::string& bytes) {
  Reference ref = run_vterm(bytes);
  pc::testing::reset_machine();
  UIFore = 7;
  UIBack = 0;
  UIFill(24, 1, 25, 80, '=', 0x70);
  OXANSIEMULATORCLASS emulator;
  for (unsigned char ch : bytes) emulator.Putc(ch);
  int wrong = 0;
  for (int r = 1; r <= kRows && wrong < 5; ++r)
    for (int c = 1; c <= 80 && wrong < 5; ++c) {
      uint8_t ch = static_cast<uint8_t>(pc::testing::screen_row(r)[c - 1]);
      uint8_t attr = pc::testing::screen_attr(r, c);
      if (ch != ref.ch[r - 1][c - 1] || attr != ref.attr[r - 1][c - 1]) {
        ++wrong;
        ADD_FAILURE() << "(" << r << ", " << c << "): emulator " << int(ch) << "/" << std::hex
                      << int(attr) << ", libvterm " << std::dec << int(ref.ch[r - 1][c - 1]) << "/"
                      << std::hex << int(ref.attr[r - 1][c - 1]);
      }
    }
  EXPECT_EQ(UICursorRow(), ref.row);
  EXPECT_EQ(UICursorColumn(), ref.column);
  for (int r = 24; r <= 25; ++r) EXPECT_EQ(pc::testing::screen_row(r), std::string(80, '='));
}

TEST(AnsiAgainstLibvterm, ColourArt) {
  // Shaded blocks and half blocks in every colour pair, bright and blinking.
  const char blocks[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xFE\xC4\xCD\xBA";
  std::string s = esc("2J") + esc("H");
  for (int row = 2; row <= 22; ++row) {
    s += at(row, 1 + (row * 3) % 7);
    for (int i = 0; i < 60; ++i) {
      int fg = (row + i) % 8, bg = (row * 2 + i / 6) % 8;
      if (i % 6 == 0) {
        s += esc("0;" + std::string((row + i) % 3 == 0 ? "1;" : "") +
                 std::string(i % 18 == 0 ? "5;" : "") + "3" + std::to_string(fg) + ";4" +
                 std::to_string(bg) + "m");
      }
      s += blocks[(row * 7 + i) % 10];
    }
  }
  s += esc("0m") + at(23, 30) + "Colour test" + esc("1;33;44m") + " done";
  expect_same_screen(s);
}

TEST(AnsiAgainstLibvterm, ScrollingText) {
  std::string s = esc("0m") + esc("2J") + esc("H");
  for (int line = 1; line <= 60; ++line) {
    s += "Line " + std::to_string(line) + ": ";
    s += esc(std::to_string(31 + line % 7) + "m") + "the quick brown fox";
    s += esc("0m") + " jumps over the lazy dog";
    if (line % 5 == 0) s += "\tTAB\tTAB";
    s += "\r\n";
  }
  s += "last line";
  expect_same_screen(s);
}

TEST(AnsiAgainstLibvterm, CursorMovesEraseAndWrap) {
  std::string s = esc("2J") + esc("H");
  for (int r = 1; r <= 23; ++r) s += at(r, 1) + std::string(79, static_cast<char>('A' + r % 26));
  s += at(5, 10) + esc("3B") + "down" + esc("2A") + "up" + esc("10C") + "right" + esc("4D") + "left";
  s += at(12, 40) + esc("K");                          // erase to the end of the row
  s += at(0, 0) + "home";                              // zero means one to both
  s += at(30, 90) + esc("D") + "!";                    // clamped to 23, 80, then left
  s += at(15, 70) + esc("99C") + esc("99D") + "<";     // both edges
  s += at(16, 5) + std::string(200, '*');              // wraps twice
  s += at(20, 3) + esc("1;32m") + "green" + esc("0m"); // colours around a word
  s += at(21, 1) + esc("K") + "a\tb\tc\td\te\tf\tg\th\ti";        // tab stops every 8
  s += at(9, 60) + "\r" + "cr" + "\n" + "lf" + "\b\bbs";
  s += at(10, 10) + esc("5;m") + "reset";
  expect_same_screen(s);
}

}  // namespace
