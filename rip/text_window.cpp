// The text window's cells painted and scrolled in the EGA planes, and the
// text cursor.
#include "rip/text_window.h"

#include <cstdint>

#include "pc/graphics.h"
#include "pc/hardware.h"
#include "pc/pc.h"
#include "rip/drawing.h"

namespace {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr int kBytesPerRow = 80;

// Sequencer and graphics controller registers.
constexpr uint16_t kSequencer = 0x3C4;
constexpr uint16_t kGraphics = 0x3CE;
constexpr uint8_t kMapMask = 2;
constexpr uint8_t kDataRotate = 3;
constexpr uint8_t kReadMapSelect = 4;
constexpr uint8_t kMode = 5;
constexpr uint8_t kBitMask = 8;

void sequencer(uint8_t index, uint8_t value) {
  pc::outportb(kSequencer, index);
  pc::outportb(kSequencer + 1, value);
}

void graphics(uint8_t index, uint8_t value) {
  pc::outportb(kGraphics, index);
  pc::outportb(kGraphics + 1, value);
}

// The state everybody else expects: all bits, all planes, write mode 0.
void restore_registers() {
  graphics(kBitMask, 0xFF);
  sequencer(kMapMask, 0x0F);
  graphics(kMode, 0);
  graphics(kReadMapSelect, 0);
}

uint16_t offset(int x_byte, int y) { return static_cast<uint16_t>(y * kBytesPerRow + x_byte); }

// Paints a cell of w x h pixels at screen pixel (x0, y0). Each glyph row
// is bytes_per_row bytes, bit 7 of the first the leftmost pixel. The parts
// of the cell beyond the screen are not painted.
//
// Write mode 2 puts the colour of the written byte into every pixel the
// bit mask selects, in all four planes at once; the read before each write
// loads the latches, so the pixels outside the mask (the neighbouring
// cells' share of a display byte) keep their colours.
void paint_cell(int64_t x0, int64_t y0, int w, int h, const uint8_t* glyph, int bytes_per_row,
                int background, int foreground) {
  if (x0 < 0 || y0 < 0 || x0 >= pc::kEgaWidth || y0 >= pc::kEgaHeight) return;
  int x = static_cast<int>(x0), y = static_cast<int>(y0);
  int shift = x & 7;
  int first_byte = x >> 3;
  int bytes = ((x + w - 1) >> 3) - first_byte + 1;
  if (first_byte + bytes > kBytesPerRow) bytes = kBytesPerRow - first_byte;
  int rows = y + h > pc::kEgaHeight ? pc::kEgaHeight - y : h;
  uint32_t cell = (0xFFFFFFFFu << (32 - w)) >> shift;
  const uint8_t fore = static_cast<uint8_t>(foreground & 0x0F);
  const uint8_t back = static_cast<uint8_t>(background & 0x07);  // three bits are shown

  graphics(kMode, 2);
  graphics(kDataRotate, 0);
  sequencer(kMapMask, 0x0F);
  pc::outportb(kGraphics, kBitMask);
  int mask = -1;  // the bit mask register is written only when it changes
  auto write = [&](uint16_t at, uint8_t pixels, uint8_t color) {
    if (pixels != mask) {
      pc::outportb(kGraphics + 1, pixels);
      mask = pixels;
    }
    pc::peekb(kVideoSegment, at);
    pc::pokeb(kVideoSegment, at, color);
  };
  for (int r = 0; r < rows; ++r) {
    const uint8_t* g = glyph + r * bytes_per_row;
    uint32_t bits = static_cast<uint32_t>(g[0]) << 24;
    if (bytes_per_row == 2) bits |= static_cast<uint32_t>(g[1]) << 16;
    bits = (bits >> shift) & cell;
    uint32_t rest = ~bits & cell;
    for (int k = 0; k < bytes; ++k) {
      uint16_t at = offset(first_byte + k, y + r);
      uint8_t on = static_cast<uint8_t>(bits >> (24 - 8 * k));
      uint8_t rest_bits = static_cast<uint8_t>(rest >> (24 - 8 * k));
      if (on) write(at, on, fore);
      if (rest_bits) write(at, rest_bits, back);
    }
  }
  restore_registers();
}

// Sets the pixels of the screen rectangle (x0, y0)-(x1, y1), cut to the
// screen, to colour c: whole display bytes in one write each, the edge
// bytes through the bit mask.
void fill_pixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t c) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > pc::kEgaWidth - 1) x1 = pc::kEgaWidth - 1;
  if (y1 > pc::kEgaHeight - 1) y1 = pc::kEgaHeight - 1;
  if (x0 > x1 || y0 > y1) return;
  int first = static_cast<int>(x0 >> 3), last = static_cast<int>(x1 >> 3);
  uint8_t left = static_cast<uint8_t>(0xFF >> (x0 & 7));
  uint8_t right = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  graphics(kMode, 2);
  graphics(kDataRotate, 0);
  sequencer(kMapMask, 0x0F);
  pc::outportb(kGraphics, kBitMask);
  int mask = -1;
  auto write = [&](int b, int y, uint8_t m) {
    if (m != mask) {
      pc::outportb(kGraphics + 1, m);
      mask = m;
    }
    uint16_t at = offset(b, y);
    if (m != 0xFF) pc::peekb(kVideoSegment, at);  // the latches keep the rest
    pc::pokeb(kVideoSegment, at, c);
  };
  for (int y = static_cast<int>(y0); y <= y1; ++y) {
    if (first == last) {
      write(first, y, left & right);
      continue;
    }
    write(first, y, left);
    for (int b = first + 1; b < last; ++b) write(b, y, 0xFF);
    write(last, y, right);
  }
  restore_registers();
}

// Moves one display byte row `count` bytes wide, all four planes, from
// pixel row `from` to pixel row `to`. Whole bytes go through the latches in
// write mode 1; the edge bytes, partly outside the window, plane by plane
// through the bit mask.
void copy_pixel_row(int first_byte, int count, uint8_t left_mask, uint8_t right_mask, int from, int to) {
  auto edge = [&](int b, uint8_t mask) {
    graphics(kMode, 0);
    graphics(kBitMask, mask);
    for (int p = 0; p < 4; ++p) {
      graphics(kReadMapSelect, static_cast<uint8_t>(p));
      sequencer(kMapMask, static_cast<uint8_t>(1 << p));
      uint8_t v = pc::peekb(kVideoSegment, offset(b, from));
      pc::peekb(kVideoSegment, offset(b, to));
      pc::pokeb(kVideoSegment, offset(b, to), v);
    }
  };
  int last = first_byte + count - 1;
  if (count == 1) {
    edge(first_byte, left_mask & right_mask);
    return;
  }
  int whole_first = left_mask == 0xFF ? first_byte : first_byte + 1;
  int whole_last = right_mask == 0xFF ? last : last - 1;
  if (whole_first <= whole_last) {
    graphics(kMode, 1);
    sequencer(kMapMask, 0x0F);
    for (int b = whole_first; b <= whole_last; ++b) {
      pc::peekb(kVideoSegment, offset(b, from));
      pc::pokeb(kVideoSegment, offset(b, to), 0);
    }
  }
  if (left_mask != 0xFF) edge(first_byte, left_mask);
  if (right_mask != 0xFF) edge(last, right_mask);
}

}  // namespace

// ------------------------------------------------------------ Geometry ---

int TextWindow::CharWidth() const {
  switch (font_size) {
    case 0:
    case 2: return 8;
    case 1:
    case 3: return 7;
    default: return 16;
  }
}

int TextWindow::CharHeight() const { return font_size == 0 || font_size == 1 ? 8 : 14; }

void TextWindow::Place(int left, int top, int right, int bottom, int size) {
  win_left = left;
  win_top = top;
  win_right = right;
  win_bottom = bottom;
  font_size = size;
  win_width = right - left + 1;
  win_height = bottom - top + 1;
  cursor_x = cursor_y = 0;
}

bool TextWindow::Pixels(int* left, int* top, int* right, int* bottom) const {
  int64_t w = CharWidth(), h = CharHeight();
  int64_t x0 = win_left * w, y0 = win_top * h;
  int64_t x1 = (win_right + 1) * w - 1, y1 = (win_bottom + 1) * h - 1;
  if (x1 > pc::kEgaWidth - 1) x1 = pc::kEgaWidth - 1;
  if (y1 > pc::kEgaHeight - 1) y1 = pc::kEgaHeight - 1;
  if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1) return false;
  *left = static_cast<int>(x0);
  *top = static_cast<int>(y0);
  *right = static_cast<int>(x1);
  *bottom = static_cast<int>(y1);
  return true;
}

void TextWindow::UseViewport() const {
  int l, t, r, b;
  if (Pixels(&l, &t, &r, &b)) pc::setviewport(l, t, r, b, 1);
}

// ------------------------------------------------------------- Glyphs ----

void TextWindow::Glyph(int column, int row, unsigned char ch) const {
  if (!wrap && (column >= win_width || row >= win_height)) return;
  Paint(font_size, column, row, text_back, text_fore, ch);
}

void TextWindow::Paint(int font, int column, int row, int background, int foreground, unsigned char ch) const {
  // Where each font's glyphs start in the file, and their cells.
  struct Shape {
    int width, height, offset, bytes_per_row;
  };
  static constexpr Shape kShapes[5] = {
      {8, 8, 0, 1}, {7, 8, 2048, 1}, {8, 14, 4096, 1}, {7, 14, 7680, 1}, {16, 14, 11264, 2}};
  const Shape& f = kShapes[font >= 0 && font < 4 ? font : 4];
  paint_cell(int64_t{win_left + column} * f.width, int64_t{win_top + row} * f.height, f.width, f.height,
             font_bitmaps.get() + f.offset + ch * f.height * f.bytes_per_row, f.bytes_per_row, background,
             foreground);
}

void TextWindow::Scroll() const {
  int left, top, right, bottom;
  int h = CharHeight();
  if (Pixels(&left, &top, &right, &bottom)) {
    int first_byte = left >> 3;
    int count = (right >> 3) - first_byte + 1;
    uint8_t left_mask = static_cast<uint8_t>(0xFF >> (left & 7));
    uint8_t right_mask = static_cast<uint8_t>(0xFF << (7 - (right & 7)));
    for (int y = top; y + h <= bottom; ++y) copy_pixel_row(first_byte, count, left_mask, right_mask, y + h, y);
    restore_registers();
  }
  BlankCells(0, win_height - 1, win_width - 1);
}

// What spaces in the cells would show (a space of QUORIP.FNT is blank):
// the text background, painted as one rectangle.
void TextWindow::BlankCells(int first, int row, int last) const {
  if (first > last || (!wrap && (first >= win_width || row >= win_height))) return;
  if (!wrap && last >= win_width) last = win_width - 1;
  int64_t w = CharWidth(), h = CharHeight();
  fill_pixels((win_left + int64_t{first}) * w, (win_top + int64_t{row}) * h, (win_left + int64_t{last} + 1) * w - 1,
              (win_top + int64_t{row} + 1) * h - 1, static_cast<uint8_t>(text_back & 7));
}

// ------------------------------------------------------------- Cursor ----

void TextWindow::CursorOn(const RipDrawing& drawing) {
  int l, t, r, b;
  if (cursor_shown || !Pixels(&l, &t, &r, &b)) return;
  int w = CharWidth();
  int x = w * cursor_x, y = CharHeight() * (cursor_y + 1) - 1;
  pc::getimage(x, y, x + w - 1, y, cursor_background);
  pc::setcolor(15);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
  pc::line(x, y, x + w - 1, y);
  pc::setcolor(drawing.draw_color);
  pc::setlinestyle(drawing.line_style, drawing.user_pattern, drawing.line_thickness);
  cursor_shown = 1;
}

void TextWindow::CursorOff() {
  if (!cursor_shown) return;
  int l, t, r, b;
  if (Pixels(&l, &t, &r, &b)) {
    int x = CharWidth() * cursor_x, y = CharHeight() * (cursor_y + 1) - 1;
    pc::putimage(x, y, cursor_background, pc::COPY_PUT);
  }
  cursor_shown = 0;
}

void TextWindow::CursorMove(int column, int row, const RipDrawing& drawing) {
  CursorOff();
  cursor_x = column;
  cursor_y = row;
  CursorOn(drawing);
}
