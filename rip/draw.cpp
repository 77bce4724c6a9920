// RIP drawing commands: colours and palette, line and fill styles, shapes,
// the graphics window (the RIPscrip viewport), screen copies, the
// clipboard and the full reset.
//
// Every handler is one or two calls of the graphics library, which clips,
// keeps the position and the styles, and owns the image format; the only
// geometry done here is the Bezier curve.
#include <cstdint>
#include <cstring>
#include <utility>

#include "pc/graphics.h"
#include "pc/pc.h"
#include "rip/rip.h"

namespace {

constexpr unsigned kTooLarge = 0xFFFF;  // imagesize of an image of 64 KiB or more
constexpr int kMaxBezierSegments = 128;

// The image of a rectangle of the current viewport, or null when the
// library cannot hold it or memory is short.
Block<unsigned char> grab_image(int left, int top, int right, int bottom, unsigned* size) {
  unsigned n = pc::imagesize(left, top, right, bottom);
  if (n == kTooLarge) return nullptr;
  Block<unsigned char> image = allocate<unsigned char>(n);
  if (!image) return nullptr;
  pc::getimage(left, top, right, bottom, image.get());
  *size = n;
  return image;
}

// The n points of a polygon command, each four characters from offset 2;
// `closed` repeats the first at the end. Null when the text is too short
// for the count it gives, when there are no points, or memory is short.
Block<int> read_points(const char* p, int n, bool closed) {
  if (n < 1 || std::strlen(p) < 2 + 4 * static_cast<size_t>(n)) return nullptr;
  Block<int> points = allocate<int>(2 * (static_cast<size_t>(n) + 1));
  if (!points) return nullptr;
  for (int i = 0; i < n; ++i) {
    points[2 * i] = MegaNum(p, 2 + 4 * i, 2);
    points[2 * i + 1] = MegaNum(p, 4 + 4 * i, 2);
  }
  if (closed) {
    points[2 * n] = points[0];
    points[2 * n + 1] = points[1];
  }
  return points;
}

}  // namespace

// ------------------------------------------------------- Bezier curve ---

void bezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int count) {
  if (count < 1) return;
  if (count > kMaxBezierSegments) count = kMaxBezierSegments;
  // The coefficients are 16-bit values; the sums below are exact.
  auto coefficients = [](int a, int b, int c, int d, int64_t k[3]) {
    k[0] = static_cast<int16_t>(3 * (b - a));
    k[1] = static_cast<int16_t>(3 * (a - 2 * b + c));
    k[2] = static_cast<int16_t>(d - a + 3 * (b - c));
  };
  int64_t cx[3], cy[3];
  coefficients(x1, x2, x3, x4, cx);
  coefficients(y1, y2, y3, y4, cy);
  const int64_t n = count, n3 = n * n * n;
  auto at = [n, n3](int64_t start, const int64_t k[3], int64_t i) {
    return static_cast<int>((((start * n + k[0] * i) * n + k[1] * i * i) * n + k[2] * i * i * i) / n3);
  };
  pc::moveto(x1, y1);
  for (int64_t i = 1; i < count; ++i) pc::lineto(at(x1, cx, i), at(y1, cy, i));
  pc::lineto(x4, y4);
}

// ------------------------------------------ Graphics window, clipboard ---

void RipDrawing::Defaults() {
  back_color = 0;
  draw_color = 7;
  font = 0;
  char_size = 1;
  text_direction = 0;
  line_style = 0;
  user_pattern = 0;
  line_thickness = 1;
  fill_pattern = 1;
  fill_color = 15;
}

void RipDrawing::SetWindow(int left, int top, int right, int bottom) {
  gw_left = left;
  gw_top = top;
  gw_right = right;
  gw_bottom = bottom;
  saved_pos_x = saved_pos_y = 0;
}

void RipDrawing::PutClipboard(unsigned size, const void* image) {
  // The new block first: image may be the clipboard's own.
  Block<unsigned char> copy = size ? allocate<unsigned char>(size) : nullptr;
  if (copy) std::memcpy(copy.get(), image, size);
  clipboard = std::move(copy);
  clipboard_size = clipboard ? size : 0;
}

// ---------------------------------------------------- Drawing state ------

void RIPEMULATORCLASS::RIP_COLOR(const char* p) {
  drawing_.draw_color = MegaNum(p, 0, 2);
  pc::setcolor(drawing_.draw_color);
}

// Every operation keeps drawing in copy mode: the mode is accepted and
// nothing more.
void RIPEMULATORCLASS::RIP_WRITE_MODE(const char*) {}

void RIPEMULATORCLASS::RIP_LINE_STYLE(const char* p) {
  drawing_.line_style = MegaNum(p, 0, 2);
  drawing_.user_pattern = MegaNum(p, 2, 4);
  drawing_.line_thickness = MegaNum(p, 6, 2);
  pc::setlinestyle(drawing_.line_style, drawing_.user_pattern, drawing_.line_thickness);
}

void RIPEMULATORCLASS::RIP_FILL_STYLE(const char* p) {
  drawing_.fill_pattern = MegaNum(p, 0, 2);
  drawing_.fill_color = MegaNum(p, 2, 2);
  pc::setfillstyle(drawing_.fill_pattern, drawing_.fill_color);
}

// The fill fields stay as RIP_FILL_STYLE set them, so that the next button
// or reset brings that style back.
void RIPEMULATORCLASS::RIP_FILL_PATTERN(const char* p) {
  char rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = static_cast<char>(MegaNum(p, 2 * i, 2) & 0xFF);
  pc::setfillpattern(rows, MegaNum(p, 16, 2));
}

void RIPEMULATORCLASS::RIP_SET_PALETTE(const char* p) {
  pc::palettetype palette;
  palette.size = 16;
  // A palette record holds bytes: a value is cut to one, as the record's
  // type does; the library refuses what is not a colour 0-63.
  for (int i = 0; i < 16; ++i) palette.colors[i] = static_cast<signed char>(MegaNum(p, 2 * i, 2) & 0xFF);
  pc::setallpalette(&palette);
}

void RIPEMULATORCLASS::RIP_ONE_PALETTE(const char* p) { pc::setpalette(MegaNum(p, 0, 2), MegaNum(p, 2, 2)); }

void RIPEMULATORCLASS::RIP_MOVE(const char* p) { pc::moveto(MegaNum(p, 0, 2), MegaNum(p, 2, 2)); }

// ---------------------------------------------------------- Drawing ------

void RIPEMULATORCLASS::RIP_PIXEL(const char* p) { pc::putpixel(MegaNum(p, 0, 2), MegaNum(p, 2, 2), pc::getcolor()); }

void RIPEMULATORCLASS::RIP_LINE(const char* p) {
  pc::line(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2));
}

void RIPEMULATORCLASS::RIP_RECTANGLE(const char* p) {
  pc::rectangle(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2));
}

void RIPEMULATORCLASS::RIP_BAR(const char* p) {
  pc::bar(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2));
}

void RIPEMULATORCLASS::RIP_CIRCLE(const char* p) { pc::circle(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2)); }

void RIPEMULATORCLASS::RIP_OVAL(const char* p) {
  pc::ellipse(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2), MegaNum(p, 8, 2),
              MegaNum(p, 10, 2));
}

void RIPEMULATORCLASS::RIP_OVAL_ARC(const char* p) { RIP_OVAL(p); }

void RIPEMULATORCLASS::RIP_FILLED_OVAL(const char* p) {
  pc::fillellipse(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2));
}

void RIPEMULATORCLASS::RIP_ARC(const char* p) {
  pc::arc(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2), MegaNum(p, 8, 2));
}

void RIPEMULATORCLASS::RIP_PIE_SLICE(const char* p) {
  pc::pieslice(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2), MegaNum(p, 8, 2));
}

void RIPEMULATORCLASS::RIP_OVAL_PIE_SLICE(const char* p) {
  pc::sector(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2), MegaNum(p, 8, 2),
             MegaNum(p, 10, 2));
}

void RIPEMULATORCLASS::RIP_BEZIER(const char* p) {
  int v[9];
  for (int i = 0; i < 9; ++i) v[i] = MegaNum(p, 2 * i, 2);
  bezier(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

void RIPEMULATORCLASS::RIP_POLYGON(const char* p) {
  int n = MegaNum(p, 0, 2);
  Block<int> points = read_points(p, n, true);
  if (points) pc::drawpoly(n + 1, points.get());
}

void RIPEMULATORCLASS::RIP_FILL_POLYGON(const char* p) {
  int n = MegaNum(p, 0, 2);
  Block<int> points = read_points(p, n, false);
  if (points) pc::fillpoly(n, points.get());
}

void RIPEMULATORCLASS::RIP_FILL(const char* p) { pc::floodfill(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2)); }

// ------------------------------------------- Window, screen and images ---

bool clip_to_screen(int* left, int* top, int* right, int* bottom) {
  if (*right > 639) *right = 639;
  if (*bottom > 349) *bottom = 349;
  return *left >= 0 && *top >= 0 && *left <= *right && *top <= *bottom;
}

// The library refuses a viewport that leaves the screen; kept as given, it
// would leave every later RIP line drawing in the text window's viewport.
void RIPEMULATORCLASS::RIP_VIEWPORT(const char* p) {
  int left = MegaNum(p, 0, 2), top = MegaNum(p, 2, 2), right = MegaNum(p, 4, 2), bottom = MegaNum(p, 6, 2);
  if (!clip_to_screen(&left, &top, &right, &bottom)) return;
  SetGraphicsWindow(left, top, right, bottom);
  pc::setviewport(left, top, right, bottom, 1);
  pc::moveto(0, 0);
}

void RIPEMULATORCLASS::RIP_ERASE_VIEW(const char*) {
  // A text cursor that RIP_NO_MORE showed is taken off first: the clear
  // would leave its saved pixels to come back later.
  HideCursorInRipLine();
  pc::clearviewport();
  drawing_.saved_pos_x = pc::getx();
  drawing_.saved_pos_y = pc::gety();
}

void RIPEMULATORCLASS::RIP_RESET_WINDOWS(const char*) {
  HideCursorInRipLine();
  pc::setallpalette(&drawing_.saved_palette);
  SetTextWindow(0, 0, 79, 42, 1, 0);
  SetGraphicsWindow(0, 0, 639, 349);
  DisplayTextChar(0, 0, ' ');
  pc::setviewport(0, 0, 639, 349, 1);
  pc::moveto(0, 0);
  pc::clearviewport();

  drawing_.Defaults();
  pc::setbkcolor(0);
  pc::setcolor(7);
  pc::settextstyle(0, 0, 1);
  pc::setlinestyle(0, 0, 1);
  pc::setfillstyle(1, 15);
  const char solid[8] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
  pc::setfillpattern(solid, 15);

  drawing_.DropClipboard();
  KillMouseRegions();
}

void RIPEMULATORCLASS::RIP_GET_IMAGE(const char* p) {
  unsigned size = 0;
  Block<unsigned char> image =
      grab_image(MegaNum(p, 0, 2), MegaNum(p, 2, 2), MegaNum(p, 4, 2), MegaNum(p, 6, 2), &size);
  if (image) PutClipboard(size, image.get());
}

void RIPEMULATORCLASS::RIP_PUT_IMAGE(const char* p) {
  const void* image = drawing_.clipboard_image();
  if (!image || !pc::image_fits(image, drawing_.clipboard_size)) return;
  pc::putimage(MegaNum(p, 0, 2), MegaNum(p, 2, 2), image, MegaNum(p, 4, 2));
}

void RIPEMULATORCLASS::RIP_COPY_REGION(const char* p) {
  int left = MegaNum(p, 0, 2), top = MegaNum(p, 2, 2), right = MegaNum(p, 4, 2), bottom = MegaNum(p, 6, 2);
  int destination = MegaNum(p, 10, 2);
  // A copy whose last row would land on row 349 or below is refused.
  if (bottom + destination - top + 1 > 349) return;
  left &= ~7;
  right = (right + 7) & ~7;
  // Raising the right edge can reach past the screen (639 becomes 640):
  // the copy stops at the screen's last column.
  int last_column = 639 - drawing_.gw_left;
  if (right > last_column) right = last_column;
  if (left > right) return;
  unsigned size = 0;
  Block<unsigned char> image = grab_image(left, top, right, bottom, &size);
  if (image) pc::putimage(left, destination, image.get(), pc::COPY_PUT);
}
