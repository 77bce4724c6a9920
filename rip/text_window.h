// The RIPscrip emulator's screen for text: the text window, a rectangle of
// character cells in one of the five bitmap fonts of QUORIP.FNT, painted
// and scrolled by writing the EGA planes directly (text is drawn for every
// byte the door shows, far too often to go through the graphics library),
// and the text cursor. The emulator owns one; everyone else sees it
// read-only.
#ifndef QUORBIT_RIP_TEXT_WINDOW_H
#define QUORBIT_RIP_TEXT_WINDOW_H

#include <cassert>
#include <cstdint>

#include "rip/block.h"

constexpr int kRipFontHeaderSize = 89;
constexpr int kRipFontBytes = 18432;

struct RipDrawing;

struct TextWindow {
  // The window, in cells of the current font, inclusive, on the screen;
  // width and height always follow from the edges.
  int win_left = 0, win_top = 0, win_right = 79, win_bottom = 42;
  int win_height = 43, win_width = 80;
  int wrap = 1;
  int font_size = 0;  // 0 8x8, 1 7x8, 2 8x14, 3 7x14, other 16x14
  int cursor_x = 0, cursor_y = 0;  // cell, relative to the window
  int text_back = 0, text_fore = 7;  // 0-15 each
  int saved_cursor_x = 0, saved_cursor_y = 0;  // ESC [ s
  int cursor_shown = 0;
  unsigned char cursor_background[32] = {};
  Block<uint8_t> font_bitmaps;  // kRipFontBytes

  int CharWidth() const;
  int CharHeight() const;

  // The window's place and font, with the cursor at its home.
  void Place(int left, int top, int right, int bottom, int size);
  // The window's pixel rectangle, cut to the screen; false when nothing
  // of it is on the screen.
  bool Pixels(int* left, int* top, int* right, int* bottom) const;
  // The viewport on the window. A window with nothing on the screen keeps
  // whatever viewport there is; the cursor and the erase commands then
  // draw nothing.
  void UseViewport() const;

  // Glyph ch in a cell, in the text colours; with wrap off, not in a cell
  // beyond the window.
  void Glyph(int column, int row, unsigned char ch) const;
  // One of the five painters, by font.
  void Paint(int font, int column, int row, int background, int foreground, unsigned char ch) const;
  // The window up one row; the bottom row blank.
  void Scroll() const;
  // Cells first to last of a row, blank in the text background.
  void BlankCells(int first, int row, int last) const;

  // The cursor, a line under the cell, drawn with the library; the
  // drawing state's colour and line style are put back afterwards.
  void CursorOn(const RipDrawing& drawing);
  void CursorOff();
  void CursorMove(int column, int row, const RipDrawing& drawing);

  void AssertValid() const {
    assert(win_width == win_right - win_left + 1 && win_height == win_bottom - win_top + 1);
    assert(text_back >= 0 && text_back <= 15 && text_fore >= 0 && text_fore <= 15);
  }
};

#endif  // QUORBIT_RIP_TEXT_WINDOW_H
