// The local RIPscrip emulator: draws the door's output on the EGA 640 x 350
// graphics screen as the caller's RIPscrip terminal would.
//
// Lines that begin with "!" hold RIP commands separated by "|"; everything
// else is text for the text window, a rectangle of character cells painted
// straight into the EGA planes with the five bitmap fonts of QUORIP.FNT.
// As libvterm is, it is made of a parser, a state and a screen, each part
// an object of its own that owns its memory, which the emulator holds and
// shows read-only:
//   parser  line_parser.h    RIP lines: framing, escapes, the command buffer
//           console/ansi_parser.h  the ANSI sequences of the text between
//   state   drawing.h        what the RIP commands set, the clipboard
//           mouse_regions.h  the mouse regions and the mouse key queue
//   screen  text_window.h    the text window's cells, fonts and cursor
// The command handlers are members named after their commands; each lives
// in the file of its concern:
//   emulator.cpp  start, end, the routing of every byte, ANSI sequences
//   parse.cpp     ParseRipString, the command table, MegaNums
//   text.cpp      the RIP commands of the text window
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
#include "rip/block.h"
#include "rip/drawing.h"
#include "rip/line_parser.h"
#include "rip/mouse_regions.h"
#include "rip/text_window.h"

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
  void DisplayTextChar(int column, int row, unsigned char ch) { text_.Glyph(column, row, ch); }
  void ScrollTextWindow() { text_.Scroll(); }
  void CursorOn() { text_.CursorOn(drawing_); }
  void CursorOff() { text_.CursorOff(); }
  void TextWindowCursorMove(int column, int row) { text_.CursorMove(column, row, drawing_); }

  // Graphics window and clipboard (draw.cpp).
  void SetGraphicsWindow(int left, int top, int right, int bottom) { drawing_.SetWindow(left, top, right, bottom); }
  void PutClipboard(unsigned size, const void* image) { drawing_.PutClipboard(size, image); }

  // Mouse, regions, icons (mouse.cpp, icons.cpp).
  void MouseReset();
  void MouseRead();
  void DoMouseHit(int index);
  void KillMouseRegions() { regions_.Clear(); }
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

  // Viewport switches between the two windows (the mouse feedback and the
  // scene files use them too).
  void UseTextViewport() const { text_.UseViewport(); }
  void UseGraphicsViewport() const;
  // Hides a cursor that RIP_NO_MORE or RIP_ERASE_EOL showed inside the
  // current RIP line, before a command moves it or clears under it.
  void HideCursorInRipLine();

  // The last position and buttons read from the mouse driver.
  struct Mouse {
    int present = 0;
    int y = 0, x = 0;
    int left_button = 0, right_button = 0, middle_button = 0;
  };

  // The parts, read-only.
  const RipLineParser& line() const { return line_; }
  const TextWindow& text_window() const { return text_; }
  const RipDrawing& drawing() const { return drawing_; }
  const MouseRegions& mouse_regions() const { return regions_; }
  const Mouse& mouse() const { return mouse_; }
  // Ends in "\"; null before Enable and after Disable.
  const char* icon_dir() const { return icon_dir_.get(); }

 private:
  template <int>
  friend class AnsiParser;

  RipLineParser line_;
  AnsiText ansi_;
  TextWindow text_;
  RipDrawing drawing_;
  MouseRegions regions_;
  Mouse mouse_;
  Block<char> icon_dir_;
  // Scene files being played inside each other, and how many were played
  // under the outermost RIP_READ_SCENE (scene.cpp).
  int scene_depth_ = 0;
  int scenes_played_ = 0;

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
  // Asserts what the parts promise each other.
  void AssertValid() const;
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
