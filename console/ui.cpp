// The local text screen over PC text video memory, the BIOS cursor and
// keyboard, and the colour and string helpers.
#include "console/ui.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "pc/hardware.h"
#include "pc/pc.h"

int16_t UIDirect = 1;
uint16_t UIDisplaySeg = kColorTextSegment;
uint16_t UIDisplayOff = 0;
int16_t UIFore = pc::color::kLightGrey;
int16_t UIBack = pc::color::kBlack;
ui_internal::ScreenState ui_internal::screen_state;

namespace {

using ui_internal::current_attribute;
using ui_internal::kRowBytes;
using pc::kTextColumns;
using pc::kTextRows;

constexpr uint16_t kCgaStatus = 0x3DA;
constexpr uint16_t kCgaModeControl = 0x3D8;
constexpr uint8_t kCgaBlank = 0x25;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kHorizontalRetrace = 0x01;
// A retrace comes many times a millisecond on real hardware; the bound
// only keeps a display without that status bit from hanging the door.
constexpr int kRetraceWaitLimit = 100000;

using ui_internal::screen_state;

bool on_screen(int row, int column) {
  return row >= 1 && row <= kTextRows && column >= 1 && column <= kTextColumns;
}

// The cell's two bytes. Only for cells on the screen: the rectangle
// operations clip to the 80 x 25 cells so that a caller's slip never
// reaches the memory beyond the screen.
uint8_t* cell(int row, int column) { return ui_internal::cell_from_0(row - 1, column - 1); }

// A CGA shows snow when video memory is written while it reads it: block
// operations blank the display for their length instead.
void block_begin() {
  if (UIDirect) return;
  for (int i = 0; i < kRetraceWaitLimit && !(pc::inportb(kCgaStatus) & kVerticalRetrace); ++i) {
  }
  pc::outportb(kCgaModeControl, kCgaBlank);
}

void block_end() {
  if (UIDirect) return;
  pc::outportb(kCgaModeControl, pc::peekb(0x0040, 0x0065));
}

// Single cells go in at the start of a horizontal retrace.
void cell_begin() {
  if (UIDirect) return;
  pc::disable();
  for (int i = 0; i < kRetraceWaitLimit && (pc::inportb(kCgaStatus) & kHorizontalRetrace); ++i) {
  }
  for (int i = 0; i < kRetraceWaitLimit && !(pc::inportb(kCgaStatus) & kHorizontalRetrace); ++i) {
  }
}

void cell_end() {
  if (UIDirect) return;
  pc::enable();
}

// Clips the columns of a rectangle row to the screen.
bool clip_columns(int& left, int& right) {
  if (left < 1) left = 1;
  if (right > kTextColumns) right = kTextColumns;
  return left <= right;
}

pc::REGS video(uint8_t ah, uint8_t al = 0) {
  pc::REGS r{};
  r.h.ah = ah;
  r.h.al = al;
  pc::int86(0x10, &r, &r);
  return r;
}

void keep_cursor_shape() {
  if (screen_state.kept_start != -1 || screen_state.kept_end != -1) return;
  pc::REGS r = video(0x03);
  screen_state.kept_start = r.h.ch;
  screen_state.kept_end = r.h.cl;
}

void read_cursor(int& row, int& column) {
  row = UICursorRow();
  column = UICursorColumn();
}

void set_cursor_shape(int start, int end) {
  pc::REGS r{};
  r.h.ah = 0x01;
  r.h.ch = static_cast<uint8_t>(start);
  r.h.cl = static_cast<uint8_t>(end);
  pc::int86(0x10, &r, &r);
}

}  // namespace

// ------------------------------------------------------------- Screen ----

void UIInitialize() {
  uint8_t mode = video(0x0F).h.al;
  if (mode != 2 && mode != 3 && mode != 7) video(0x00, 0x03);
  video(0x05, 0x00);
  pc::REGS r{};
  r.h.ah = 0x12;
  r.h.bl = 0x10;
  pc::int86(0x10, &r, &r);
  if (r.h.bl == 0x10) {
    // No EGA or VGA answered: a monochrome adapter or a CGA.
    if (video(0x0F).h.al == 7)
      UIDisplaySeg = kMonoTextSegment;
    else
      UIDirect = 0;
  }
}

void UIFill(int top, int left, int bottom, int right, int ch, int attr) {
  if (!clip_columns(left, right)) return;
  block_begin();
  for (int row = top < 1 ? 1 : top; row <= bottom && row <= kTextRows; ++row) {
    uint8_t* p = cell(row, left);
    for (int c = left; c <= right; ++c) {
      *p++ = static_cast<uint8_t>(ch);
      *p++ = static_cast<uint8_t>(attr);
    }
  }
  block_end();
}

void UIFillOne(int row, int column, int ch, int attr) {
  if (!on_screen(row, column)) return;
  cell_begin();
  uint8_t* p = cell(row, column);
  p[0] = static_cast<uint8_t>(ch);
  p[1] = static_cast<uint8_t>(attr);
  cell_end();
}

void UISave(int top, int left, int bottom, int right, unsigned char* buffer) {
  int width = right - left + 1;
  if (width <= 0) return;
  block_begin();
  for (int row = top; row <= bottom; ++row) {
    unsigned char* out = buffer + static_cast<size_t>(row - top) * width * 2;
    for (int c = left; c <= right; ++c, out += 2) {
      if (!on_screen(row, c)) continue;
      const uint8_t* p = cell(row, c);
      out[0] = p[0];
      out[1] = p[1];
    }
  }
  block_end();
}

void UIRestore(int top, int left, int bottom, int right, const unsigned char* buffer) {
  int width = right - left + 1;
  if (width <= 0) return;
  block_begin();
  for (int row = top; row <= bottom; ++row) {
    const unsigned char* in = buffer + static_cast<size_t>(row - top) * width * 2;
    for (int c = left; c <= right; ++c, in += 2) {
      if (!on_screen(row, c)) continue;
      uint8_t* p = cell(row, c);
      p[0] = in[0];
      p[1] = in[1];
    }
  }
  block_end();
}

void UIMove(int top, int left, int bottom, int right, int row, int column) {
  // Only the part whose source and destination both lie on the screen is
  // copied.
  int dr = row - top, dc = column - left;
  int first_col = left, last_col = right;
  if (first_col < 1) first_col = 1;
  if (first_col + dc < 1) first_col = 1 - dc;
  if (last_col > kTextColumns) last_col = kTextColumns;
  if (last_col + dc > kTextColumns) last_col = kTextColumns - dc;
  if (first_col > last_col) return;
  size_t bytes = static_cast<size_t>(last_col - first_col + 1) * 2;

  auto copy_row = [&](int src_row) {
    int dst_row = src_row + dr;
    if (src_row < 1 || src_row > kTextRows || dst_row < 1 || dst_row > kTextRows) return;
    std::memmove(cell(dst_row, first_col + dc), cell(src_row, first_col), bytes);
  };
  block_begin();
  if (bytes == kRowBytes) {
    // Whole rows lie back to back: one move does them all (the scroll).
    int first = top, last = bottom;
    if (first < 1) first = 1;
    if (first + dr < 1) first = 1 - dr;
    if (last > kTextRows) last = kTextRows;
    if (last + dr > kTextRows) last = kTextRows - dr;
    if (first <= last)
      std::memmove(cell(first + dr, 1), cell(first, 1), static_cast<size_t>(last - first + 1) * kRowBytes);
    block_end();
    return;
  }
  // A destination below the source is copied from the bottom up, so that
  // no source row is overwritten before it has been copied; within a row
  // memmove takes care of the overlap.
  bool backwards = dr > 0 || (dr == 0 && dc > 0);
  if (backwards)
    for (int r = bottom; r >= top; --r) copy_row(r);
  else
    for (int r = top; r <= bottom; ++r) copy_row(r);
  block_end();
}

void UIOutStr(int row, int column, const char* s) {
  // Runs on to the next row past column 80, and stops at the last cell.
  int index = (row - 1) * kTextColumns + (column - 1);
  for (; *s; ++s, ++index) {
    if (index < 0) continue;
    if (index >= pc::kTextCells) break;
    cell_begin();
    *cell(index / kTextColumns + 1, index % kTextColumns + 1) = static_cast<uint8_t>(*s);
    cell_end();
  }
}

void UICenter(int row, int column, const char* s) {
  UIOutStr(row, column - static_cast<int>(std::strlen(s)) / 2, s);
}

// The rest of UIPutc: control characters, the last column, and the cursor
// outside the text area.
int ui_internal::putc_in_full(int ch) {
  int row, column;
  read_cursor(row, column);
  if (ch != '\b' && ch != '\n' && ch != '\r') {
    if (on_screen(row, column)) {
      uint8_t* p = cell(row, column);
      p[0] = static_cast<uint8_t>(ch);
      p[1] = current_attribute();
    }
    if (column >= kTextColumns) {
      UIPutc('\r');
      UIPutc('\n');
    } else {
      ui_internal::bios_cursor[0] = static_cast<uint8_t>(column);
    }
    return ch;
  }
  switch (ch) {
    case '\b':
      if (column > 1)
        UICursorMove(row, column - 1);
      else if (row > 1)
        UICursorMove(row - 1, kTextColumns);
      break;
    case '\n':
      if (row == kTextAreaRows) {
        UIMove(2, 1, kTextAreaRows, kTextColumns, 1, 1);
        UIFill(kTextAreaRows, 1, kTextAreaRows, kTextColumns, ' ', pc::color::kPlainAttribute);
      } else if (row < kTextRows) {
        UICursorMove(row + 1, column);
      }
      break;
    default:  // '\r'
      UICursorMove(row, 1);
      break;
  }
  return ch;
}

void UICursorOff() {
  keep_cursor_shape();
  set_cursor_shape(0x20, 0x00);
}

void UICursorOn() {
  keep_cursor_shape();
  set_cursor_shape(screen_state.kept_start, screen_state.kept_end);
}

void UICursorSet(int start, int end) {
  screen_state.kept_start = start;
  screen_state.kept_end = end;
  set_cursor_shape(start, end);
}

int UIIsCursorOn() { return video(0x03).h.ch < 0x20 ? 1 : 0; }

int UIIsColor() {
  uint8_t mode = video(0x0F).h.al;
  return (mode == 0 || mode == 2 || mode == 7) ? 0 : 1;
}

// ----------------------------------------------------------- Keyboard ----

int UIKeyPressed() {
  pc::REGS r{};
  r.h.ah = 0x01;
  pc::int86(0x16, &r, &r);
  return (r.x.flags & 0x40) ? 0 : 1;
}

int UIGetKey() {
  while (!UIKeyPressed()) {
  }
  pc::REGS r{};
  r.h.ah = 0x00;
  pc::int86(0x16, &r, &r);
  return r.h.al ? r.h.al : 256 + r.h.ah;
}

void UIStoreKey(int key) {
  pc::REGS r{};
  r.h.ah = 0x05;
  if (key < 256) r.h.cl = static_cast<uint8_t>(key);
  else r.h.ch = static_cast<uint8_t>(key - 256);
  pc::int86(0x16, &r, &r);
}

// ---------------------------------------------- Colour, string helpers ---

char* ibmtoansi(int attr, char* buffer) {
  static const char kAnsiDigit[] = "04261537";
  char* p = buffer;
  *p++ = '\033';
  *p++ = '[';
  *p++ = '0';
  if (attr & 0x80) {
    *p++ = ';';
    *p++ = '5';
  }
  if (attr & 0x08) {
    *p++ = ';';
    *p++ = '1';
  }
  *p++ = ';';
  *p++ = '3';
  *p++ = kAnsiDigit[attr & 7];
  *p++ = ';';
  *p++ = '4';
  *p++ = kAnsiDigit[(attr >> 4) & 7];
  *p++ = 'm';
  *p = '\0';
  assert(p - buffer < 15 && "ibmtoansi's sequence is at most 15 bytes with its NUL");
  return buffer;
}

const char* ascbin(const char* p, int16_t* value) {
  return reinterpret_cast<const char*>(ascbin(reinterpret_cast<const unsigned char*>(p), value));
}

char* ascbin(char* p, int16_t* value) {
  return const_cast<char*>(ascbin(static_cast<const char*>(p), value));
}

char* StrChar(char* s, int ch) {
  size_t n = std::strlen(s);
  s[n] = static_cast<char>(ch);
  s[n + 1] = '\0';
  return s;
}

// ------------------------------------------------------------ Windows ----


UIWINDOW* UIWinOpen(int top, int left, int bottom, int right, int style, int attr) {
  int rows = bottom - top + 1, columns = right - left + 1;
  size_t bytes = rows > 0 && columns > 0 ? static_cast<size_t>(rows) * columns * 2 : 1;
  auto* w = static_cast<UIWINDOW*>(pc::malloc(sizeof(UIWINDOW)));
  unsigned char* buffer = w ? static_cast<unsigned char*>(pc::malloc(bytes)) : nullptr;
  if (!buffer) {
    std::free(w);
    pc::printf("Not enough memory to open window\n");
    pc::exit(1);
  }
  w->top = static_cast<int16_t>(top);
  w->left = static_cast<int16_t>(left);
  w->bottom = static_cast<int16_t>(bottom);
  w->right = static_cast<int16_t>(right);
  w->style = static_cast<int16_t>(style);
  w->attr = static_cast<int16_t>(attr);
  w->buffer = buffer;
  UISave(top, left, bottom, right, buffer);
  if (style) UIWinDraw(top, left, bottom, right, style, attr);
  w->row = static_cast<int16_t>(UICursorRow());
  w->column = static_cast<int16_t>(UICursorColumn());
  w->cursor_on = static_cast<int16_t>(UIIsCursorOn());
  if (w->cursor_on) UICursorOff();
  UICursorMove(top, left);
  return w;
}

UIWINDOW* UIWinClose(UIWINDOW* window) {
  if (!window) return nullptr;
  UIRestore(window->top, window->left, window->bottom, window->right, window->buffer);
  UICursorMove(window->row, window->column);
  if (window->cursor_on) UICursorOn();
  std::free(window->buffer);
  std::free(window);
  return nullptr;
}

void UIWinDraw(int top, int left, int bottom, int right, int style, int attr) {
  UIFill(top, left, bottom, right, ' ', attr);
  if ((style & 3) != 2) UIDrawBox(top, left, bottom, right, style & 3, attr);
}

void UIDrawBox(int top, int left, int bottom, int right, int kind, int attr) {
  // Code page 437 line-drawing characters: corners top-left, top-right,
  // bottom-left, bottom-right, then horizontal and vertical edges.
  static const uint8_t kSingle[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
  static const uint8_t kDouble[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
  const uint8_t* k = kind ? kSingle : kDouble;
  UIFillOne(top, left, k[0], attr);
  UIFill(top, left + 1, top, right - 1, k[4], attr);
  UIFillOne(top, right, k[1], attr);
  UIFill(top + 1, left, bottom - 1, left, k[5], attr);
  UIFill(top + 1, right, bottom - 1, right, k[5], attr);
  UIFillOne(bottom, left, k[2], attr);
  UIFill(bottom, left + 1, bottom, right - 1, k[4], attr);
  UIFillOne(bottom, right, k[3], attr);
}
