// The graphics library: state, viewport, pixels, lines, shapes, fills and
// palette. Text is in graphics_text.cpp, images in graphics_image.cpp.
// Every pixel lands in the EGA model's planes, the same memory that the
// program's own writes to A000h reach.
#include "pc/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/graphics_internal.h"
#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Indexed by fill style, one byte a row, bit 7 leftmost. USER_FILL has no row here; fill_color_at
// takes that pattern from user_fill.
constexpr uint8_t kFillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // ---
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light ///
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // ///
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // \\\ .
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light \\\ .
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

// Line style patterns, bit 0 drawn first.
constexpr uint16_t kLinePatterns[4] = {0xFFFF, 0x3333, 0x1E3F, 0x1F1F};

constexpr palettetype kDefaultPalette = {16, {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63}};

// EGA aspect ratio: a circle's vertical radius is this share of its
// horizontal one, so circles look round on a 4:3 screen.
constexpr int kAspectX = 7750;
constexpr int kAspectY = 10000;

}  // namespace


// The code waits until graphresult reads it.
void set_result(int code) { machine.graphics.result = code; }

// ---------------------------------------------------------------- Pixels -

bool visible(int sx, int sy) {
  // The screen limit holds even with clipping off, when drawing may leave the viewport but must
  // still stay inside the planes.
  if (sx < 0 || sy < 0 || sx >= kEgaWidth || sy >= kEgaHeight) return false;
  if (machine.graphics.view.clip &&
      (sx < machine.graphics.view.left || sx > machine.graphics.view.right || sy < machine.graphics.view.top || sy > machine.graphics.view.bottom))
    return false;
  return true;
}

// Takes viewport coordinates; the visibility test and the planes work in screen coordinates, hence
// the shift first.
void plot(int x, int y, int color) {
  int sx = x + machine.graphics.view.left, sy = y + machine.graphics.view.top;
  if (!visible(sx, sy)) return;
  uint8_t c = static_cast<uint8_t>(color & 15);
  ega_set_pixel(sx, sy, c);
}

// Takes screen coordinates, so the pattern is anchored to the screen and neighbouring fills join
// without a seam. Pixels whose pattern bit is 0 get colour 0; they are painted, not left as they
// were.
int fill_color_at(int sx, int sy) {
  const uint8_t* pat = machine.graphics.fill.pattern == USER_FILL ? machine.graphics.user_fill
                                                   : kFillPatterns[machine.graphics.fill.pattern];
  bool on = (pat[sy & 7] >> (7 - (sx & 7))) & 1;
  return on ? machine.graphics.fill.color : 0;
}

void fill_pixel(int x, int y) {
  int sx = x + machine.graphics.view.left, sy = y + machine.graphics.view.top;
  if (!visible(sx, sy)) return;
  ega_set_pixel(sx, sy, static_cast<uint8_t>(fill_color_at(sx, sy)));
}

void fill_span(int x1, int x2, int y) {
  if (x1 > x2) std::swap(x1, x2);
  // Only the part that can reach the screen is visited.
  x1 = std::max(x1, -machine.graphics.view.left);
  // This trims to the screen only; fill_pixel still applies the viewport's clipping.
  x2 = std::min(x2, kEgaWidth - 1 - machine.graphics.view.left);
  for (int x = x1; x <= x2; ++x) fill_pixel(x, y);
}

// ----------------------------------------------------------------- Lines -

namespace {

// Cuts a line with an end beyond +-32767 down to that box (Liang-Barsky),
// so that a hostile coordinate cannot make the stepping loop run for
// billions of pixels. False when nothing is left.
bool clip_far_line(int& x1, int& y1, int& x2, int& y2) {
  constexpr double kFar = 32767;
  auto far = [](int v) { return v > kFar || v < -kFar; };
  // An ordinary line returns untouched, so no rounding can move its pixels.
  if (!far(x1) && !far(y1) && !far(x2) && !far(y2)) return true;
  // The differences are taken as doubles because two far ends can lie further apart than an int
  // can hold.
  double t0 = 0, t1 = 1, dx = double(x2) - x1, dy = double(y2) - y1;
  // The sides in order are left, right, top and bottom. A negative p means the line enters through
  // that side and raises t0; a positive one means it leaves and lowers t1.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 + kFar, kFar - x1, y1 + kFar, kFar - y1};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: the line is either wholly outside it or not limited by it, and
    // dividing by p would fail.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  if (t0 > t1) return false;
  // All four values come from the original start point before any is overwritten. A line from (0,
  // 0) to (65534, 0) has t1 = 0.5 and so ends at (32767, 0).
  double ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
  x1 = static_cast<int>(std::lround(ax));
  y1 = static_cast<int>(std::lround(ay));
  x2 = static_cast<int>(std::lround(bx));
  y2 = static_cast<int>(std::lround(by));
  return true;
}

// One line in the given pattern, colour and thickness; the pattern starts
// afresh with every line.
void pattern_line(int x1, int y1, int x2, int y2, uint16_t pattern, bool thick) {
  if (!clip_far_line(x1, y1, x2, y2)) return;
  // Bresenham's method with dy kept negative, so one error term serves every direction. From (0,
  // 0) to (3, 1) it visits (0, 0), (1, 0), (2, 1) and (3, 1).
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // A thick line is widened across its main direction; an exact diagonal counts as horizontal.
  bool mostly_horizontal = dx >= -dy;
  int err = dx + dy;
  int x = x1, y = y1;
  for (int i = 0;; ++i) {
    // The pattern advances by one bit a step, not by distance, and repeats after 16. Gaps leave
    // the pixels beneath alone.
    if ((pattern >> (i & 15)) & 1) {
      plot(x, y, machine.graphics.color);
      if (thick) {
        if (mostly_horizontal) {
          plot(x, y - 1, machine.graphics.color);
          plot(x, y + 1, machine.graphics.color);
        } else {
          plot(x - 1, y, machine.graphics.color);
          plot(x + 1, y, machine.graphics.color);
        }
      }
    }
    // Tested after plotting, so both ends are drawn and a line of length zero still gives one
    // pixel.
    if (x == x2 && y == y2) break;
    // Both tests below use this one value although err changes between them; when both hold, the
    // step is diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Indexing the table relies on setlinestyle having refused styles outside its range.
void styled_line(int x1, int y1, int x2, int y2) {
  uint16_t pattern = machine.graphics.line.linestyle == USERBIT_LINE
                         ? static_cast<uint16_t>(machine.graphics.line.upattern)
                         : kLinePatterns[machine.graphics.line.linestyle];
  pattern_line(x1, y1, x2, y2, pattern, machine.graphics.line.thickness == THICK_WIDTH);
}

// A curve point in the colour: thick curves get a small plus-shaped pen.
void curve_point(int x, int y) {
  // Curves follow the thickness but not the line pattern.
  plot(x, y, machine.graphics.color);
  if (machine.graphics.line.thickness == THICK_WIDTH) {
    plot(x - 1, y, machine.graphics.color);
    plot(x + 1, y, machine.graphics.color);
    plot(x, y - 1, machine.graphics.color);
    plot(x, y + 1, machine.graphics.color);
  }
}

// Expects a radius already clamped to zero or more. Adding half the divisor rounds to nearest: 100
// gives 78.
int circle_yradius(int radius) {
  return static_cast<int>((static_cast<long>(radius) * kAspectX + kAspectY / 2) / kAspectY);
}

// Degrees as a half-open range [from, from + span], span 0-360.
struct AngleRange {
  double from;
  double span;
  // Measures how far a lies past the start, wrapped into one turn. With from 350 and span 20,
  // angle 5 is 15 on and inside, while 340 is 350 on and outside. The small allowance keeps
  // rounding from losing the end angle.
  bool contains(double a) const {
    double d = std::fmod(a - from, 360.0);
    if (d < 0) d += 360.0;
    return d <= span + 1e-9;
  }
};

AngleRange angle_range(int stangle, int endangle) {
  // A full turn must be caught before the reduction below, which would make 0 to 360 a span of 0.
  // An arc through zero works there: 300 to 60 gives from 300 and span 120.
  if (endangle - stangle >= 360 || (stangle == 0 && endangle == 360)) return {0, 360};
  double from = std::fmod(stangle, 360.0);
  if (from < 0) from += 360.0;
  double to = std::fmod(endangle, 360.0);
  if (to < 0) to += 360.0;
  double span = to - from;
  if (span < 0) span += 360.0;
  return {from, span};
}

// The parametric angle of an offset from an ellipse's centre.
double point_angle(int dx, int dy, int xr, int yr) {
  // dy is negated because screen rows grow downwards while angles run anticlockwise. Scaling each
  // offset by the other radius undoes the flattening, so the result agrees with arc_end: with
  // radii 100 and 50, offset (71, -35) is about 44.6 degrees. The minimum of 1 keeps a zero radius
  // from wiping out the other offset.
  double a = std::atan2(-static_cast<double>(dy) * std::max(xr, 1),
                        static_cast<double>(dx) * std::max(yr, 1)) * 180.0 / M_PI;
  return a < 0 ? a + 360.0 : a;
}

// Calls fn(dx, dy) for every outline pixel of an ellipse (midpoint
// algorithm; each pixel once).
// Radii beyond this cannot matter on a 640 x 350 screen unless the centre
// is as far away; the limit keeps the squared terms inside 64 bits.
constexpr int kMaxRadius = 32767;
// Negative radii count as positive. The sign is changed in long, since the lowest int has no
// positive int counterpart.
int clamp_radius(int v) {
  long a = v < 0 ? -static_cast<long>(v) : v;
  return static_cast<int>(std::min<long>(a, kMaxRadius));
}

// Collects the quadrant with x and y of zero or more, then mirrors it. Radii of 5 and 5 give
// (0,5), (1,5), (2,5), (3,4), (4,3), (5,2), (5,1) and (5,0).
template <typename Fn>
void ellipse_outline(int xr, int yr, Fn fn) {
  xr = clamp_radius(xr);
  yr = clamp_radius(yr);
  // With a zero radius the outline is a straight segment along the other axis, or a single point
  // when both are zero.
  if (xr == 0 || yr == 0) {
    for (int i = -xr; i <= xr; ++i) fn(i, 0);
    for (int j = -yr; j <= yr; ++j)
      if (j != 0 || xr == 0) fn(0, j);
    return;
  }
  std::vector<std::pair<int, int>> quadrant;
  // At the largest radius each square is about 1.07e9 and their product about 1.15e18, which a
  // 64-bit long holds.
  long a2 = static_cast<long>(xr) * xr, b2 = static_cast<long>(yr) * yr;
  long x = 0, y = yr;
  // The sign of d1 tells whether the midpoint between the two candidate pixels lies inside the
  // ellipse. In this flatter part x moves at every step and y drops only when the midpoint is not
  // inside.
  long d1 = b2 - a2 * yr + a2 / 4;
  while (b2 * x < a2 * y) {
    quadrant.emplace_back(x, y);
    if (d1 < 0) {
      d1 += b2 * (2 * x + 3);
    } else {
      d1 += b2 * (2 * x + 3) + a2 * (-2 * y + 2);
      --y;
    }
    ++x;
  }
  // The steeper part swaps the roles: y drops at every step and x moves out only when d2 is not
  // positive. The start value is worked out afresh for the pixel where the first loop stopped.
  long d2 = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
  while (y >= 0) {
    quadrant.emplace_back(x, y);
    if (d2 > 0) {
      d2 += a2 * (-2 * y + 3);
    } else {
      d2 += b2 * (2 * x + 2) + a2 * (-2 * y + 3);
      ++x;
    }
    --y;
  }
  // unique removes only equal neighbours, so the sort has to come first.
  std::sort(quadrant.begin(), quadrant.end());
  quadrant.erase(std::unique(quadrant.begin(), quadrant.end()), quadrant.end());
  for (auto [px, py] : quadrant) {
    fn(static_cast<int>(px), static_cast<int>(py));
    // A pixel on an axis is its own mirror image there, so it is skipped: (5, 0) makes two calls,
    // (3, 4) four.
    if (px) fn(static_cast<int>(-px), static_cast<int>(py));
    if (py) fn(static_cast<int>(px), static_cast<int>(-py));
    if (px && py) fn(static_cast<int>(-px), static_cast<int>(-py));
  }
}

void elliptic_arc(int x, int y, int stangle, int endangle, int xr, int yr) {
  // Clamped here as well as in ellipse_outline, so that the angle test uses the same radii as the
  // outline it is given.
  xr = clamp_radius(xr);
  yr = clamp_radius(yr);
  AngleRange range = angle_range(stangle, endangle);
  ellipse_outline(xr, yr, [&](int dx, int dy) {
    if (range.span >= 360 || range.contains(point_angle(dx, dy, xr, yr)))
      curve_point(x + dx, y + dy);
  });
}

// Where an angle meets the ellipse.
void arc_end(int x, int y, int angle, int xr, int yr, int* ex, int* ey) {
  // The inverse of point_angle: 90 degrees with a vertical radius of 78 ends 78 rows above the
  // centre.
  double r = angle * M_PI / 180.0;
  *ex = x + static_cast<int>(std::lround(xr * std::cos(r)));
  *ey = y - static_cast<int>(std::lround(yr * std::sin(r)));
}

// Fills the part of the ellipse inside the angle range. Only rows and
// columns that can reach the screen are visited, so huge radii cost no
// more than the screen.
void fill_elliptic(int x, int y, int stangle, int endangle, int xr, int yr) {
  xr = clamp_radius(xr);
  yr = clamp_radius(yr);
  AngleRange range = angle_range(stangle, endangle);
  // Half a pixel more on each radius gives the end rows their width. With radii 5 and 5, row 5
  // reaches 2 columns either side, as the outline does; without it that row would be one pixel.
  double a = xr + 0.5, b = yr + 0.5;
  int dy0 = std::max(-yr, -(y + machine.graphics.view.top)), dy1 = std::min(yr, kEgaHeight - 1 - (y + machine.graphics.view.top));
  for (int dy = dy0; dy <= dy1; ++dy) {
    double t = 1.0 - (dy * dy) / (b * b);
    if (t < 0) continue;
    int hw = std::min(xr, static_cast<int>(std::floor(a * std::sqrt(t))));
    int dx0 = std::max(-hw, -(x + machine.graphics.view.left)), dx1 = std::min(hw, kEgaWidth - 1 - (x + machine.graphics.view.left));
    for (int dx = dx0; dx <= dx1; ++dx) {
      // The centre has no angle of its own and belongs to every slice.
      if (range.span < 360 && (dx || dy) && !range.contains(point_angle(dx, dy, xr, yr)))
        continue;
      fill_pixel(x + dx, y + dy);
    }
  }
}

// The outline goes on after the fill, which would otherwise paint over it. A full turn gets no
// radii; the radii that are drawn follow the line style, unlike the arc.
void slice(int x, int y, int stangle, int endangle, int xr, int yr) {
  fill_elliptic(x, y, stangle, endangle, xr, yr);
  elliptic_arc(x, y, stangle, endangle, xr, yr);
  if (angle_range(stangle, endangle).span < 360) {
    int ex, ey;
    arc_end(x, y, stangle, xr, yr, &ex, &ey);
    styled_line(x, y, ex, ey);
    arc_end(x, y, endangle, xr, yr, &ex, &ey);
    styled_line(x, y, ex, ey);
  }
}

}  // namespace

// Solid and one pixel wide whatever setlinestyle chose, in the current colour; the stored line
// settings stay as they are.
void thin_line(int x1, int y1, int x2, int y2) {
  pattern_line(x1, y1, x2, y2, 0xFFFF, false);
}

// ---------------------------------------------------------------- Set-up -

void graph_defaults() {
  // The whole screen, with clipping on. Neither the palette nor the stored result is touched here.
  machine.graphics.view = {0, 0, kEgaWidth - 1, kEgaHeight - 1, 1};
  machine.graphics.x = machine.graphics.y = 0;
  machine.graphics.color = 15;
  machine.graphics.bkcolor = 0;
  machine.graphics.line = {SOLID_LINE, 0xFFFF, NORM_WIDTH};
  machine.graphics.fill = {SOLID_FILL, 15};
  // USER_FILL can be selected before a pattern has been given; it then fills solid.
  std::memset(machine.graphics.user_fill, 0xFF, sizeof machine.graphics.user_fill);
  machine.graphics.text = {DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
  for (int& v : machine.graphics.user_size) v = 1;
}

// Changes only the library's own state and makes no BIOS call, so the screen mode stays as it is.
void reset_graphics_library() {
  machine.graphics.result = grOk;
  machine.graphics.initialised = false;
  machine.graphics.text_mode = 3;
  graph_defaults();
}

void initgraph(int* graphdriver, int* graphmode, const char*) {
  // A null pointer stands for the EGA driver or its high mode. DETECT overrides whatever mode was
  // passed.
  int driver = graphdriver ? *graphdriver : EGA;
  int mode = graphmode ? *graphmode : EGAHI;
  if (driver == DETECT) {
    driver = EGA;
    mode = EGAHI;
  }
  if (driver != EGA) {
    machine.graphics.result = grInvalidDriver;
  } else if (mode != EGAHI) {
    machine.graphics.result = grInvalidMode;
  } else {
    machine.graphics.result = grOk;
  }
  if (machine.graphics.result != grOk) {
    // On failure the caller's driver variable receives the error code, while the mode variable and
    // the screen are left alone.
    if (graphdriver) *graphdriver = machine.graphics.result;
    return;
  }
  if (graphdriver) *graphdriver = driver;
  if (graphmode) *graphmode = mode;
  // Saved only on the way in from text. A second initgraph without closegraph would otherwise
  // record the graphics mode as the one to go back to.
  if (!machine.graphics.initialised) machine.graphics.text_mode = video_mode();
  REGS r{};
  // AH 0 sets the video mode, AL 10h is the 640 x 350 one. The card is reset after the call, so
  // drawing starts on empty planes with default registers.
  r.x.ax = 0x0010;
  int86(0x10, &r, &r);
  ega_reset(true);
  machine.graphics.initialised = true;
  set_graphics_active(true);
  graph_defaults();
}

// Reading the result clears it, so a second call returns grOk; a caller that needs the code twice
// must keep it.
int graphresult() {
  int r = machine.graphics.result;
  machine.graphics.result = grOk;
  return r;
}

void closegraph() {
  // Without an open graphics screen there is no mode to restore, so a repeated call does nothing.
  if (!machine.graphics.initialised) return;
  machine.graphics.initialised = false;
  REGS r{};
  r.h.al = machine.graphics.text_mode;
  r.h.ah = 0;
  int86(0x10, &r, &r);
  set_graphics_active(false);
}

// ------------------------------------------------ Viewport and position --

void setviewport(int left, int top, int right, int bottom, int clip) {
  // All edges are inclusive and must lie on the screen; a refused call keeps the old viewport. A
  // single pixel is the smallest one accepted.
  if (left < 0 || top < 0 || right >= kEgaWidth || bottom >= kEgaHeight || left > right ||
      top > bottom) {
    machine.graphics.result = grError;
    return;
  }
  machine.graphics.view = {left, top, right, bottom, clip};
  // The position is relative to the viewport, so it restarts at the new corner.
  machine.graphics.x = machine.graphics.y = 0;
}

void clearviewport() {
  // Paints colour 0, not the fill style, and covers the viewport whether or not clipping is on.
  ega_fill(machine.graphics.view.left, machine.graphics.view.top, machine.graphics.view.right, machine.graphics.view.bottom, 0);
  machine.graphics.x = machine.graphics.y = 0;
}

void getviewsettings(viewporttype* viewport) {
  if (viewport) *viewport = machine.graphics.view;
}

// Any position is accepted; what falls outside is dropped when pixels are drawn.
void moveto(int x, int y) {
  machine.graphics.x = x;
  machine.graphics.y = y;
}

int getx() { return machine.graphics.x; }
int gety() { return machine.graphics.y; }

// --------------------------------------------------------------- Drawing -

void line(int x1, int y1, int x2, int y2) { styled_line(x1, y1, x2, y2); }

// The position moves to the given end even when clipping hides the line; line itself leaves the
// position alone.
void lineto(int x, int y) {
  line(machine.graphics.x, machine.graphics.y, x, y);
  machine.graphics.x = x;
  machine.graphics.y = y;
}

void rectangle(int left, int top, int right, int bottom) {
  // Corners may come in any order. A rectangle of no height is one line, and one of no width is a
  // single column.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  styled_line(left, top, right, top);
  if (bottom > top) styled_line(left, bottom, right, bottom);
  // The sides without the corners, which the top and bottom drew.
  if (bottom - top > 1) {
    styled_line(left, top + 1, left, bottom - 1);
    if (right > left) styled_line(right, top + 1, right, bottom - 1);
  }
}

void bar(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Rows are cut to the screen here and columns in fill_span, so huge corners cost little. No
  // outline is drawn.
  top = std::max(top, -machine.graphics.view.top);
  bottom = std::min(bottom, kEgaHeight - 1 - machine.graphics.view.top);
  for (int y = top; y <= bottom; ++y) fill_span(left, right, y);
}

void circle(int x, int y, int radius) {
  // Clamped before the vertical radius is derived from it, so the proportions hold. A radius of
  // 100 draws 100 across by 78 down.
  radius = clamp_radius(radius);
  elliptic_arc(x, y, 0, 360, radius, circle_yradius(radius));
}

void arc(int x, int y, int stangle, int endangle, int radius) {
  radius = clamp_radius(radius);
  elliptic_arc(x, y, stangle, endangle, radius, circle_yradius(radius));
}

void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
  // Both radii are used as given, without the aspect correction that circle and arc apply.
  elliptic_arc(x, y, stangle, endangle, clamp_radius(xradius), clamp_radius(yradius));
}

void fillellipse(int x, int y, int xradius, int yradius) {
  // Fill first, outline second, so the edge keeps the drawing colour.
  fill_elliptic(x, y, 0, 360, xradius, yradius);
  elliptic_arc(x, y, 0, 360, clamp_radius(xradius), clamp_radius(yradius));
}

void pieslice(int x, int y, int stangle, int endangle, int radius) {
  radius = clamp_radius(radius);
  // The vertical radius follows from the aspect ratio here, while sector takes its own.
  slice(x, y, stangle, endangle, radius, circle_yradius(radius));
}

void sector(int x, int y, int stangle, int endangle, int xradius, int yradius) {
  slice(x, y, stangle, endangle, clamp_radius(xradius), clamp_radius(yradius));
}

// The points are x, y pairs. The figure is not closed: n points give n - 1 lines, and a single
// point gives a dot.
void drawpoly(int numpoints, const int* p) {
  if (!p || numpoints < 1) return;
  if (numpoints == 1) {
    line(p[0], p[1], p[0], p[1]);
    return;
  }
  for (int i = 0; i + 1 < numpoints; ++i) line(p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3]);
}

void fillpoly(int numpoints, const int* p) {
  if (!p || numpoints < 1) return;
  int ymin = p[1], ymax = p[1];
  for (int i = 1; i < numpoints; ++i) {
    ymin = std::min(ymin, p[2 * i + 1]);
    ymax = std::max(ymax, p[2 * i + 1]);
  }
  // Only rows that can reach the screen are scanned.
  ymin = std::max(ymin, -machine.graphics.view.top);
  ymax = std::min(ymax, kEgaHeight - 1 - machine.graphics.view.top);
  // Kept outside the loop so that its storage is reused from row to row.
  std::vector<double> xs;
  for (int y = ymin; y <= ymax; ++y) {
    // Crossings of the row's centre line, even-odd rule.
    double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < numpoints; ++i) {
      int j = (i + 1) % numpoints;
      double x1 = p[2 * i], y1 = p[2 * i + 1], x2 = p[2 * j], y2 = p[2 * j + 1];
      // Corners are whole numbers and cy ends in .5, so no corner lies on the scan line and
      // crossings come in pairs. A horizontal edge fails both tests, which also keeps the division
      // from a zero divisor.
      if ((y1 <= cy && y2 > cy) || (y2 <= cy && y1 > cy))
        xs.push_back(x1 + (cy - y1) * (x2 - x1) / (y2 - y1));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // A pixel is filled when its centre lies between the two crossings: 2.0 and 6.0 give pixels
      // 2 to 5.
      int a = static_cast<int>(std::ceil(xs[k] - 0.5));
      int b = static_cast<int>(std::floor(xs[k + 1] - 0.5));
      if (a <= b) fill_span(a, b, y);
    }
  }
  drawpoly(numpoints, p);
  // drawpoly leaves the figure open; this line joins the last point to the first.
  line(p[2 * numpoints - 2], p[2 * numpoints - 1], p[0], p[1]);
}

void floodfill(int x, int y, int border) {
  border &= 15;
  // The area is bounded by the border colour and by the viewport; it is
  // found on the screen as it is before anything is painted, so a fill
  // pattern that contains the border colour cannot stop the fill halfway.
  const int left = machine.graphics.view.left, top = machine.graphics.view.top, right = machine.graphics.view.right, bottom = machine.graphics.view.bottom;
  int sx = x + left, sy = y + top;
  // The start must be inside the viewport even with clipping off, because the map below covers
  // just that area.
  if (sx < left || sx > right || sy < top || sy > bottom) return;
  if (ega_pixel(sx, sy) == border) return;
  const int w = right - left + 1, h = bottom - top + 1;
  // One byte a viewport pixel, row by row. A mark means the pixel belongs to the area and also
  // stops it from being searched again.
  std::vector<uint8_t> inside(static_cast<size_t>(w) * h, 0);
  auto index = [&](int px, int py) { return static_cast<size_t>(py - top) * w + (px - left); };
  auto open = [&](int px, int py) {
    return !inside[index(px, py)] && ega_pixel(px, py) != border;
  };
  // An explicit stack instead of recursion, so a large or winding area cannot exhaust the call
  // stack.
  std::vector<std::pair<int, int>> stack{{sx, sy}};
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    // The pixel may have been taken by another run since it was pushed.
    if (!open(px, py)) continue;
    int a = px, b = px;
    while (a > left && open(a - 1, py)) --a;
    while (b < right && open(b + 1, py)) ++b;
    // Marked before the rows above and below are examined, so that their runs do not lead back
    // into this one.
    for (int i = a; i <= b; ++i) inside[index(i, py)] = 1;
    // Each unbroken run of open pixels in a neighbouring row gets one entry, at its left end: open
    // columns 3-5 and 8-9 push 3 and 8. The run grows to its full width when popped.
    for (int ny : {py - 1, py + 1}) {
      if (ny < top || ny > bottom) continue;
      bool run = false;
      for (int i = a; i <= b; ++i) {
        bool o = open(i, ny);
        if (o && !run) stack.emplace_back(i, ny);
        run = o;
      }
    }
  }
  for (int py = top; py <= bottom; ++py)
    for (int px = left; px <= right; ++px)
      if (inside[index(px, py)]) ega_set_pixel(px, py, static_cast<uint8_t>(fill_color_at(px, py)));
}

void putpixel(int x, int y, int color) { plot(x, y, color); }

// ----------------------------------------------------------------- State -

void setcolor(int color) { machine.graphics.color = color & 15; }
int getcolor() { return machine.graphics.color; }

void setbkcolor(int color) {
  // No pixel is redrawn: palette entry 0 changes, so everything painted in colour 0 takes the new
  // shade. setbkcolor(6) loads entry 0 with 20. A later setpalette(0, ...) changes the screen but
  // not what getbkcolor reports.
  machine.graphics.bkcolor = color & 15;
  setpalette(0, kDefaultPalette.colors[machine.graphics.bkcolor]);
}

int getbkcolor() { return machine.graphics.bkcolor; }

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
  // Both values are checked before anything is stored, so a refused call changes no setting. The
  // table lookup in styled_line depends on this range.
  if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE ||
      (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
    machine.graphics.result = grError;
    return;
  }
  machine.graphics.line = {linestyle, upattern & 0xFFFF, thickness};
}

void getlinesettings(linesettingstype* lineinfo) {
  if (lineinfo) *lineinfo = machine.graphics.line;
}

void setfillstyle(int pattern, int color) {
  // This range keeps fill_color_at inside its pattern table.
  if (pattern < EMPTY_FILL || pattern > USER_FILL) {
    machine.graphics.result = grError;
    return;
  }
  machine.graphics.fill = {pattern, color & 15};
}

void setfillpattern(const char* upattern, int color) {
  // A null pattern keeps the earlier one but still selects USER_FILL. The copy has a fixed length
  // and does not stop at a zero byte, so the caller must supply the full size.
  if (upattern) std::memcpy(machine.graphics.user_fill, upattern, sizeof machine.graphics.user_fill);
  machine.graphics.fill = {USER_FILL, color & 15};
}

void getfillsettings(fillsettingstype* fillinfo) {
  if (fillinfo) *fillinfo = machine.graphics.fill;
}

void setpalette(int colornum, int color) {
  if (colornum < 0 || colornum > 15 || color < 0 || color > 63) {
    machine.graphics.result = grError;
    return;
  }
  // Through the attribute controller, as the card is programmed: reading
  // the status port resets its index/data flip-flop; index 20h afterwards
  // turns the screen back on.
  inportb(0x3DA);
  outportb(0x3C0, static_cast<uint8_t>(colornum));
  outportb(0x3C0, static_cast<uint8_t>(color));
  // This write counts as an index and leaves the flip-flop waiting for data, so the next sequence
  // has to begin with the status read again.
  outportb(0x3C0, 0x20);
}

void setallpalette(const palettetype* palette) {
  if (!palette) return;
  // A larger size is cut to the 16 entries, and one of zero or less sets nothing. An entry of -1
  // keeps its colour; an invalid one records grError while the rest still load.
  int n = std::min<int>(palette->size, MAXCOLORS + 1);
  for (int i = 0; i < n; ++i)
    if (palette->colors[i] != -1) setpalette(i, palette->colors[i]);
}

void getpalette(palettetype* palette) {
  if (!palette) return;
  palette->size = MAXCOLORS + 1;
  // Read back from the card, so colours the program set through the ports itself are included.
  for (int i = 0; i <= MAXCOLORS; ++i) palette->colors[i] = static_cast<signed char>(ega_palette(i));
}

// Points at the shared constant table, which the caller must neither change nor free.
const palettetype* getdefaultpalette() { return &kDefaultPalette; }

}  // namespace pc
