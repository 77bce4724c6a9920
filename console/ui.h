// The local text screen: 80 x 25 cells of PC text video memory, the
// hardware cursor and the BIOS keyboard, plus the colour and string
// helpers the door shares with the ANSI emulator.
//
// Coordinates are 1-based (row, column); rectangles are top, left, bottom,
// right. The rectangle operations clip to the screen: the cells of a
// rectangle that lie off it are left alone, and one with top > bottom or
// left > right has none. No write ever reaches memory beyond the screen.
//
// The screen is pc::kTextRows x pc::kTextColumns cells. Teletype output
// (UIPutc, the emulators) keeps to the text area, rows 1 to
// kTextAreaRows; the rows below it hold the door's status line.
#ifndef QUORBIT_CONSOLE_UI_H
#define QUORBIT_CONSOLE_UI_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pc/hardware.h"
#include "pc/pc.h"

// The text display buffer's segment on a colour adapter and on a
// monochrome one.
constexpr uint16_t kColorTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;

// 1: video memory is written at any time; 0: a CGA, writes wait for the
// retrace so that they cause no snow. Settled by UIInitialize.
extern int16_t UIDirect;
// Segment of the text display buffer: B800h, or B000h on a monochrome
// adapter. Settled by UIInitialize.
extern uint16_t UIDisplaySeg;
// Byte offset of the visible page, added to every cell address.
extern uint16_t UIDisplayOff;
// Current colours of UIPutc and the ANSI emulator: the attribute is
// UIBack * 16 + UIFore. UIBack's bit 3 is the blink bit.
extern int16_t UIFore;
extern int16_t UIBack;

constexpr int kTextAreaRows = 23;
static_assert(kTextAreaRows < pc::kTextRows, "the status line needs rows of its own");

// ------------------------------------------------------ Screen, cursor ---

void UIInitialize();
void UIFill(int top, int left, int bottom, int right, int ch, int attr);
void UIFillOne(int row, int column, int ch, int attr);
// Buffer layout: row by row, (right - left + 1) cells a row, each cell the
// character byte then the attribute byte. A full screen is 4000 bytes.
void UISave(int top, int left, int bottom, int right, unsigned char* buffer);
void UIRestore(int top, int left, int bottom, int right, const unsigned char* buffer);
// Copies the rectangle so that its top-left cell lands at (row, column);
// overlapping source and destination are handled.
void UIMove(int top, int left, int bottom, int right, int row, int column);
// Characters only (attributes stay); no clipping, the cursor stays.
void UIOutStr(int row, int column, const char* s);
void UICenter(int row, int column, const char* s);

// The hardware cursor of page 0 is the BIOS's record of it in the BIOS
// data area (column at 0040:0050, row at 0040:0051, from 0), which INT 10h
// AH = 02h and 03h write and read and the local display shows. The ANSI
// emulator reads and moves it for every character, so these go to the
// record directly instead of through a software interrupt each time.
namespace ui_internal {
// Both are constants: the compiler need not load them again after every
// store through a byte pointer, as it would a pointer kept in memory.
constexpr uint8_t* bios_cursor = pc::mk_fp(0x0040, 0x0050);
// The start of the real-mode address space; the machine's pointers hold
// for all of it, so a cell's address is plain arithmetic from here.
constexpr uint8_t* memory_base = pc::mk_fp(0, 0);

constexpr int kRowBytes = pc::kTextColumns * 2;

// The two bytes of the cell at row and column counted from 0. Only for
// cells on the screen.
inline uint8_t* cell_from_0(int row, int column) {
  assert(row >= 0 && row < pc::kTextRows && column >= 0 && column < pc::kTextColumns);
  return memory_base + (static_cast<uint32_t>(UIDisplaySeg) << 4) +
         static_cast<uint16_t>(UIDisplayOff + row * kRowBytes + column * 2);
}

inline uint8_t current_attribute() { return static_cast<uint8_t>(UIBack * 16 + UIFore); }

int putc_in_full(int ch);

// The local screen's state beside the names above: the cursor shape
// UICursorOn brings back, captured on first use (-1 until then). A fresh
// ScreenState is the screen of a program that has just started.
struct ScreenState {
  int kept_start = -1;
  int kept_end = -1;
};
extern ScreenState screen_state;
}  // namespace ui_internal

// Draws the glyph ch at the cursor in the current colours and moves the
// cursor one column on, when that is all teletype output has to do: the
// cursor in the text area short of column 80. Otherwise does nothing and
// returns false. Inline because it is what almost every character of a
// screen comes to, and a call would cost as much as the work.
inline bool UITryPutGlyph(uint8_t ch) {
  uint8_t* cursor = ui_internal::bios_cursor;
  uint8_t column = cursor[0], row = cursor[1];
  if (row >= kTextAreaRows || column >= pc::kTextColumns - 1) return false;
  // Everything is read before the first store: a store through a byte
  // pointer might alias any of it, and would force the reads again.
  uint8_t attr = ui_internal::current_attribute();
  uint8_t* p = ui_internal::cell_from_0(row, column);
  p[0] = ch;
  p[1] = attr;
  cursor[0] = static_cast<uint8_t>(column + 1);
  return true;
}

// Teletype output on the text area (rows 1-23); returns ch.
inline int UIPutc(int ch) {
  if (ch != '\b' && ch != '\n' && ch != '\r' && UITryPutGlyph(static_cast<uint8_t>(ch))) return ch;
  return ui_internal::putc_in_full(ch);
}

inline void UICursorMove(int row, int column) {
  ui_internal::bios_cursor[0] = static_cast<uint8_t>(column - 1);
  ui_internal::bios_cursor[1] = static_cast<uint8_t>(row - 1);
}
inline int UICursorRow() { return ui_internal::bios_cursor[1] + 1; }
inline int UICursorColumn() { return ui_internal::bios_cursor[0] + 1; }
void UICursorOff();
void UICursorOn();
void UICursorSet(int start, int end);
int UIIsCursorOn();
int UIIsColor();

// ------------------------------------------------------------ Keyboard ---

// 1 when a key waits in the BIOS buffer (it stays there), else 0.
int UIKeyPressed();
// Waits for a key and removes it: its character code 1-255, or 256 + its
// scan code for a key without one (F1 = 315).
int UIGetKey();
// Puts a key code as UIGetKey gives it at the end of the BIOS buffer, so
// that a key taken too early can be given back.
void UIStoreKey(int key);

// ---------------------------------------------- Colour, string helpers ---

// attr changed by one ANSI graphic-rendition number. Inline, as ascbin
// below: the emulator runs both for every number of every colour sequence.
inline int SetTextAttribute(int attr, int n) {
  // ANSI colour order (red first) to the PC's (blue first).
  if (n == 0) return pc::color::kPlainAttribute;
  if (n == 1) return attr | 0x08;
  if (n == 5) return attr | 0x80;
  if (n >= 30 && n <= 37) return (attr & 0xF8) | pc::kAnsiToPcColor[n - 30];
  if (n >= 40 && n <= 47) return (attr & 0x8F) | (pc::kAnsiToPcColor[n - 40] << 4);
  return attr;
}
// The ANSI sequence that selects PC attribute attr, NUL-terminated; at
// most 15 bytes with the NUL. Returns buffer.
char* ibmtoansi(int attr, char* buffer);
// Reads the run of decimal digits at p into *value (0 when there is none;
// wraps at 16 bits) and returns the first position that is not a digit.
inline const unsigned char* ascbin(const unsigned char* p, int16_t* value) {
  uint16_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = static_cast<uint16_t>(v * 10 + (*p - '0'));
  *value = static_cast<int16_t>(v);
  return p;
}
const char* ascbin(const char* p, int16_t* value);
char* ascbin(char* p, int16_t* value);
// Appends ch to the NUL-terminated s; the caller provides the room.
char* StrChar(char* s, int ch);

// ------------------------------------------------------------- Windows ---

// A window: the rectangle it covers, how it was drawn, the screen beneath
// it and the cursor as it was when the window opened.
struct UIWINDOW {
  int16_t top, left, bottom, right;
  int16_t style, attr;
  unsigned char* buffer;
  int16_t row, column;
  int16_t cursor_on;
};

// Saves what the rectangle covers and draws the window when style is not
// 0. Ends the program with code 1 when the machine's memory (pc::malloc)
// has none for it.
UIWINDOW* UIWinOpen(int top, int left, int bottom, int right, int style, int attr);
// Restores the screen and the cursor; returns nullptr. A null window does
// nothing.
UIWINDOW* UIWinClose(UIWINDOW* window);
// Spaces in attr, then a frame unless (style & 3) is 2: 0 double, 1 or 3
// single.
void UIWinDraw(int top, int left, int bottom, int right, int style, int attr);
// kind 0: double-line frame; any other: single-line.
void UIDrawBox(int top, int left, int bottom, int right, int kind, int attr);

#endif  // QUORBIT_CONSOLE_UI_H
