// The local RIPscrip emulator: draws the door's output on the EGA 640 x 350
// graphics screen as the caller's RIPscrip terminal would.
//
// Lines that begin with "!" hold RIP commands separated by "|"; everything
// else is text for the text window, a rectangle of character cells painted
// straight into the EGA planes with the five bitmap fonts of QUORIP.FNT.
// The command handlers are members named after their commands; each lives
// in the file of its concern:
//   emulator.cpp  start, end, the routing of every byte, ANSI sequences
//   parse.cpp     ParseRipString, the command table, MegaNums
//   text.cpp      text window, glyph painting, scrolling, text cursor
//   stroked.cpp   text in the graphics library's stroked fonts
//   draw.cpp      drawing, palette, viewport, clipboard
//   mouse.cpp     mouse regions, the mouse key queue
//   icons.cpp     icon files
//   scene.cpp     scene files
//   buttons.cpp   buttons
#ifndef QUORBIT_RIP_RIP_H
#define QUORBIT_RIP_RIP_H

#include <cstddef>
#include <cstdint>

#include "console/ansi_parser.h"
#include "console/emulator.h"
#include "pc/graphics.h"

// A button drawn by RIP_BUTTON. The first fourteen fields are the button
// style of RIP_BUTTON_STYLE.
struct MOUSESTRUCT {
  int16_t width;
  int16_t height;
  int16_t orientation;
  uint16_t style_flags;
  int16_t bevel_size;
  int16_t label_color;
  int16_t shadow_color;
  int16_t bright_color;
  int16_t dark_color;
  int16_t surface_color;
  int16_t group;
  int16_t flags2;
  int16_t underline_color;
  int16_t corner_color;
  int16_t outer_left, outer_top, outer_right, outer_bottom;
  int16_t left, top, right, bottom;
  int16_t hotkey;
  int16_t state_flags;
  char icon_name[81];
  char label[81];
  char host_command[81];
};

// A mouse region of RIP_MOUSE, or of a RIP_BUTTON that asks for one.
struct MOUSEREGION {
  MOUSESTRUCT* button;  // owned; null for RIP_MOUSE
  int16_t left, top, right, bottom;
  int16_t invert;
  int16_t reset;
  char* host_command;  // owned
};

constexpr int kRipCommandSize = 1024;  // command buffer, the NUL included
constexpr int kRipQueueSize = 1024;
constexpr int kRipMaxRegions = 128;
constexpr int kRipFontHeaderSize = 89;
constexpr int kRipFontBytes = 18432;

struct ButtonFrame;  // where a button's parts lie while it is drawn (buttons.cpp)

class RIPEMULATORCLASS final : public EMULATORCLASS {
 public:
  RIPEMULATORCLASS();

  // The interface, in slot order.
  void Enable() override;
  void Disable() override;
  void MouseOn() override;
  void MouseOff() override;
  int Putc(unsigned char ch) override;
  int mbhit() override;
  int getmb() override;
  void putmb(short key) override;
  short CheckForKeyboardHit(short key) override;
  void CheckForMouseHit() override;
  void NonANSIParsingOn() override;
  void NonANSIParsingOff() override;
  int TerminalType() override;

  // The text path's ANSI parser: a sequence holds up to 1023 characters
  // before its final one, as the command buffer does.
  using AnsiText = AnsiParser<kRipCommandSize - 1>;

  // Executes the command collected in the command buffer, then empties it.
  void ParseRipString();

  // Text window (text.cpp).
  void SetTextWindow(int left, int top, int right, int bottom, int wrap, int size);
  void PlaceTextWindow(int left, int top, int right, int bottom, int size);
  int TextCharWidth() const;
  int TextCharHeight() const;
  void DisplayTextChar(int column, int row, unsigned char ch);
  void Display8By8Char(int column, int row, int background, int foreground, unsigned char ch);
  void Display7By8Char(int column, int row, int background, int foreground, unsigned char ch);
  void Display8By14Char(int column, int row, int background, int foreground, unsigned char ch);
  void Display7By14Char(int column, int row, int background, int foreground, unsigned char ch);
  void Display16By14Char(int column, int row, int background, int foreground, unsigned char ch);
  void ScrollTextWindow();
  void CursorOn();
  void CursorOff();
  void TextWindowCursorMove(int column, int row);

  // Graphics window and clipboard (draw.cpp).
  void SetGraphicsWindow(int left, int top, int right, int bottom);
  void PutClipboard(unsigned size, const void* image);

  // Mouse, regions, icons (mouse.cpp).
  void MouseReset();
  void DefaultDrawingState();
  void MouseRead();
  void DoMouseHit(int index);
  void KillMouseRegions();
  void GetIconParameters(const char* name, int* width, int* height, int* highlighted);
  void LoadAndDisplayIcon(int x, int y, int mode, int to_clipboard, const char* name,
                          const char* extension);

  // Buttons (buttons.cpp).
  void DisplayButton(MOUSESTRUCT* button);
  bool DrawButtonFace(const MOUSESTRUCT& button, bool selected, ButtonFrame& frame);

  // Command handlers; each takes the parameter text, NUL-terminated, whose
  // length the command table has already checked.
  void RIP_TEXT_WINDOW(const char* p);
  void RIP_VIEWPORT(const char* p);
  void RIP_RESET_WINDOWS(const char* p);
  void RIP_ERASE_WINDOW(const char* p);
  void RIP_ERASE_VIEW(const char* p);
  void RIP_GOTOXY(const char* p);
  void RIP_HOME(const char* p);
  void RIP_ERASE_EOL(const char* p);
  void RIP_COLOR(const char* p);
  void RIP_SET_PALETTE(const char* p);
  void RIP_ONE_PALETTE(const char* p);
  void RIP_WRITE_MODE(const char* p);
  void RIP_MOVE(const char* p);
  void RIP_TEXT(const char* p);
  void RIP_TEXT_XY(const char* p);
  void RIP_FONT_STYLE(const char* p);
  void RIP_PIXEL(const char* p);
  void RIP_LINE(const char* p);
  void RIP_RECTANGLE(const char* p);
  void RIP_BAR(const char* p);
  void RIP_CIRCLE(const char* p);
  void RIP_OVAL(const char* p);
  void RIP_FILLED_OVAL(const char* p);
  void RIP_ARC(const char* p);
  void RIP_OVAL_ARC(const char* p);
  void RIP_PIE_SLICE(const char* p);
  void RIP_OVAL_PIE_SLICE(const char* p);
  void RIP_BEZIER(const char* p);
  void RIP_POLYGON(const char* p);
  void RIP_FILL_POLYGON(const char* p);
  void RIP_FILL(const char* p);
  void RIP_LINE_STYLE(const char* p);
  void RIP_FILL_STYLE(const char* p);
  void RIP_FILL_PATTERN(const char* p);
  void RIP_NO_MORE(const char* p);
  void RIP_MOUSE(const char* p);
  void RIP_KILL_MOUSE_FIELDS(const char* p);
  void RIP_BEGIN_TEXT(const char* p);
  void RIP_REGION_TEXT(const char* p);
  void RIP_END_TEXT(const char* p);
  void RIP_GET_IMAGE(const char* p);
  void RIP_PUT_IMAGE(const char* p);
  void RIP_WRITE_ICON(const char* p);
  void RIP_LOAD_ICON(const char* p);
  void RIP_BUTTON_STYLE(const char* p);
  void RIP_BUTTON(const char* p);
  void RIP_READ_SCENE(const char* p);
  void RIP_COPY_REGION(const char* p);

  // ------------------------------------------------------------ State ---
  // Public like a C record: the handlers of every file share it.

  // Text window, in cells of the current font, inclusive, on the screen.
  int win_left = 0, win_top = 0, win_right = 79, win_bottom = 42;
  int wrap = 1;
  int font_size = 0;  // 0 8x8, 1 7x8, 2 8x14, 3 7x14, other 16x14
  int cursor_x = 0, cursor_y = 0;  // cell, relative to the window
  int text_back = 0, text_fore = 7;
  int win_height = 43, win_width = 80;
  int saved_cursor_x = 0, saved_cursor_y = 0;  // ESC [ s
  int cursor_shown = 0;
  int mouse_present = 0;

  // The RIPscrip viewport in screen pixels, and the library's position
  // inside it while the text window is the active viewport.
  int gw_left = 0, gw_top = 0, gw_right = 639, gw_bottom = 349;
  int saved_pos_x = 0, saved_pos_y = 0;

  int escape_pending = 0;  // "\" read in a RIP line
  int in_rip_line = 0;

  // Drawing state of the RIP commands.
  int back_color = 0;
  int draw_color = 7;
  int font = 0;
  int char_size = 1;
  int text_direction = 0;
  int line_style = 0;
  int line_thickness = 1;
  unsigned user_pattern = 0;
  int fill_pattern = 1;
  int fill_color = 15;

  uint8_t* font_bitmaps = nullptr;  // kRipFontBytes, owned

  // The current RIP command (without "!" and "|").
  int command_length = 0;
  char* command = nullptr;  // kRipCommandSize, owned

  // Mouse key queue: a ring; empty when both positions are equal.
  unsigned char* queue = nullptr;  // kRipQueueSize, owned
  unsigned char* queue_write = nullptr;
  unsigned char* queue_read = nullptr;

  unsigned clipboard_size = 0;
  void* clipboard = nullptr;  // one image of the library's format, owned

  int16_t button_style[14] = {};
  pc::palettetype saved_palette = {};

  int region_count = 0;
  MOUSEREGION* regions = nullptr;  // kRipMaxRegions, owned

  // Kept by RIP_BEGIN_TEXT for RIP_END_TEXT.
  int saved_gw[4] = {0, 0, 639, 349};
  int saved_region_x = 0, saved_region_y = 0;
  int region_line = 0;

  int mouse_y = 0, mouse_x = 0;
  int left_button = 0, right_button = 0, middle_button = 0;

  int line_start = 1;  // a "!" read now begins a RIP line
  char* icon_dir = nullptr;  // ends in "\", owned

  unsigned char cursor_background[32] = {};

 private:
  template <int>
  friend class AnsiParser;
  AnsiText ansi_;

  // Routing of one byte of a RIP line.
  void RipEscaped(unsigned char ch);
  void RipByte(unsigned char ch);
  // The ANSI parser's actions (console/ansi_parser.h) for the text path.
  void text(unsigned char ch);
  void not_a_sequence(unsigned char ch);
  void bare(unsigned char final);
  void sequence(unsigned char final);
  // The command and the sequence being collected are dropped.
  void EmptyCollectors();

  // Ends Enable: the memory back, the text mode back, the message, exit 1.
  [[noreturn]] void EnableFailed(const char* message);
  // Every heap block of the emulator back.
  void Release();

  void BeginRipLine();
  void EndRipLine();
  // One byte offered again from the start, through the interface.
  void Again(unsigned char ch);
  // The glyph of ch at the cursor, moving on (and wrapping) as text does.
  void PrintableByte(unsigned char ch);
  void ClearTextWindow();
  // Cells first to last of a row, blank in the text background.
  void BlankCells(int first, int row, int last);

  // The text window's pixel rectangle, cut to the screen; false when
  // nothing of it is on the screen.
  bool TextWindowPixels(int* left, int* top, int* right, int* bottom) const;

 public:
  // Viewport switches between the two windows (the mouse feedback and the
  // scene files use them too).
  void UseTextViewport();
  void UseGraphicsViewport();
  // Hides a cursor that RIP_NO_MORE or RIP_ERASE_EOL showed inside the
  // current RIP line, before a command moves it or clears under it.
  void HideCursorInRipLine();
};

// A cubic Bezier curve from (x1, y1) to (x4, y4) with the control points
// (x2, y2) and (x3, y3), as count straight segments (at most 128) drawn
// with moveto and lineto; the position is left at (x4, y4). Nothing
// happens when count is below 1.
void bezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int count);

// Cuts a rectangle of screen pixels to the 640 x 350 screen; false when
// nothing of it is on the screen (or it is empty).
bool clip_to_screen(int* left, int* top, int* right, int* bottom);

// The MegaNum of n characters of text from offset k: base 36, digits and
// letters of either case, other characters taken as their code minus 48.
// Reading stops at the end of the text. The low 16 bits of the value.
unsigned MegaNum(const char* text, int k, int n);

// What the program does while the left mouse button is held on a region
// that shows itself pressed (an inverting region or button): called at the
// first pass of the hold (first_pass 1) and at every pass after it, between
// reads of the mouse. It watches what must not wait for the release (the
// door: the carrier, the sysop's keys, the session's limits) and returns 0
// to give the hold up. A hold given up is no click: the picture is put
// back and the region's host command is taken out of the queue again.
// Null: the hold lasts until the button is released.
extern int (*rip_hold_handler)(int first_pass);

#endif  // QUORBIT_RIP_RIP_H
