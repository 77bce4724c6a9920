// The RIP commands of the text window: its place and font, the cursor,
// the erases. The window itself is painted by rip/text_window.cpp.
#include "pc/graphics.h"
#include "pc/pc.h"
#include "rip/rip.h"

void RIPEMULATORCLASS::SetTextWindow(int left, int top, int right, int bottom, int wrap_on, int size) {
  text_.Place(left, top, right, bottom, size);
  text_.wrap = wrap_on;
  text_.text_back = 0;
  text_.text_fore = 7;
  UseTextViewport();
}

// The saved pixels go back at a place worked out from the cursor cell and the font, relative to
// the text viewport, so this must run before either changes. Switching viewports moves the drawing
// position, hence the save and moveto.
void RIPEMULATORCLASS::HideCursorInRipLine() {
  if (!text_.cursor_shown) return;
  int x = pc::getx(), y = pc::gety();
  UseTextViewport();
  CursorOff();
  UseGraphicsViewport();
  pc::moveto(x, y);
}

// -------------------------------------------------------- RIP commands ---

void RIPEMULATORCLASS::RIP_TEXT_WINDOW(const char* p) {
  // "0000271610" gives cells 0,0 to 79,42 (2*36+7, 1*36+6), wrap on, font 0.
  int left = MegaNum(p, 0, 2), top = MegaNum(p, 2, 2);
  int right = MegaNum(p, 4, 2), bottom = MegaNum(p, 6, 2);
  int wrap_on = MegaNum(p, 8, 1), size = MegaNum(p, 9, 1);
  text_.wrap = wrap_on;
  // Repeating the current window changes only the wrap flag; the cursor keeps its cell instead of
  // going home.
  if (left == text_.win_left && top == text_.win_top && right == text_.win_right && bottom == text_.win_bottom && size == text_.font_size)
    return;
  HideCursorInRipLine();
  text_.Place(left, top, right, bottom, size);
}

void RIPEMULATORCLASS::RIP_GOTOXY(const char* p) {
  HideCursorInRipLine();
  text_.cursor_x = MegaNum(p, 0, 2);
  text_.cursor_y = MegaNum(p, 2, 2);
}

void RIPEMULATORCLASS::RIP_HOME(const char*) {
  HideCursorInRipLine();
  text_.cursor_x = text_.cursor_y = 0;
}

// Runs ESC [ K through the text path, as if the RIP line had paused.
void RIPEMULATORCLASS::RIP_ERASE_EOL(const char*) {
  line_.Leave(false);
  drawing_.saved_pos_x = pc::getx();
  drawing_.saved_pos_y = pc::gety();
  UseTextViewport();
  // A half-collected sequence would otherwise take in the ESC that follows.
  EmptyCollectors();
  Again(27);
  Again('[');
  Again('K');
  line_.Begin();
  UseGraphicsViewport();
  pc::moveto(drawing_.saved_pos_x, drawing_.saved_pos_y);
}

void RIPEMULATORCLASS::RIP_ERASE_WINDOW(const char*) {
  int x = pc::getx(), y = pc::gety();
  int l, t, r, b;
  UseTextViewport();
  CursorOff();
  // With the window wholly off the screen, the viewport is still the previous one, and clearing
  // would wipe that instead.
  if (text_.Pixels(&l, &t, &r, &b)) pc::clearviewport();
  text_.cursor_x = text_.cursor_y = 0;
  UseGraphicsViewport();
  pc::moveto(x, y);
}

void RIPEMULATORCLASS::RIP_NO_MORE(const char*) {
  int x = pc::getx(), y = pc::gety();
  UseTextViewport();
  // The cursor stays visible after the switch back; HideCursorInRipLine removes it later.
  CursorOn();
  UseGraphicsViewport();
  pc::moveto(x, y);
}
