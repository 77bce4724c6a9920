// Text of the graphics library: font 0 is the 8 x 8 bitmap font scaled by
// whole pixels, fonts 1-10 are stroked (Hershey faces, and outline faces
// built on one for fonts 9 and 10) scaled by the size factors. Text is laid out along its direction (u, from the start of the
// text) and across it (v, from the top of the characters), then placed on
// the screen by the justification.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "pc/font_data.h"
#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/graphics_internal.h"

namespace pc {

namespace {

using namespace fontdata;

// Stroked-font size factors for character sizes 1-10; size 4 is 1:1 and
// size 0 is the user's (setusercharsize).
constexpr int kSizeNum[10] = {3, 2, 3, 1, 4, 5, 2, 5, 3, 4};
constexpr int kSizeDen[10] = {5, 3, 4, 1, 3, 3, 1, 2, 1, 1};

bool stroked() { return machine.graphics.text.font >= 1 && machine.graphics.text.font <= 10; }

const StrokeFace& face() { return kStrokeFace[machine.graphics.text.font - 1]; }

// The scale of the current stroked face and size along x or across (y),
// as a fraction: the capitals' height in whole pixels, the factor's
// fraction cut off as the library's heights are, over their height in
// design units. Widths follow from that height, as the design's
// proportions have them, rather than from the factor itself, which is
// larger by the fraction cut off.
struct Scale {
  int num, den;
  int pixels(int units) const { return units * num / den; }
  int rounded(int units) const { return (units * num + den / 2) / den; }
  double factor() const { return static_cast<double>(num) / den; }
};

Scale stroke_scale(bool y) {
  const StrokeFace& f = face();
  int size = machine.graphics.text.charsize;
  int num = f.num, den = f.den;
  if (size == 0) {
    num *= machine.graphics.user_size[y ? 2 : 0];
    den *= machine.graphics.user_size[y ? 3 : 1];
  } else {
    num *= kSizeNum[size - 1];
    den *= kSizeDen[size - 1];
  }
  int height = f.baseline - f.cap_top;
  return {height * num / den, height};
}

const StrokeGlyph* stroke_glyph(unsigned char ch) {
  if (ch < kStrokeFirstChar || ch >= kStrokeFirstChar + kStrokeGlyphCount) return nullptr;
  return &kStrokeGlyphs[machine.graphics.text.font - 1][ch - kStrokeFirstChar];
}

int char_advance(unsigned char ch) {
  if (!stroked()) return 8 * std::max(machine.graphics.text.charsize, 1);
  const StrokeGlyph* gl = stroke_glyph(ch);
  if (!gl) return 0;
  assert(gl->right >= gl->left);
  return stroke_scale(false).rounded(gl->right - gl->left);
}

// Where a text point lands on the screen (viewport coordinates): the box
// of the text has its corner at (x0, y0) and is `along` long.
struct Placement {
  int x0, y0, along;
  bool vertical;
  void at(double u, double v, int* x, int* y) const {
    if (vertical) {
      *x = x0 + static_cast<int>(std::floor(v));
      *y = y0 + along - 1 - static_cast<int>(std::floor(u));
    } else {
      *x = x0 + static_cast<int>(std::floor(u));
      *y = y0 + static_cast<int>(std::floor(v));
    }
  }
};

Placement place(int x, int y, const char* s) {
  int along = textwidth(s), across = textheight(s);
  bool vertical = machine.graphics.text.direction == VERT_DIR;
  int w = vertical ? across : along, h = vertical ? along : across;
  Placement p{x, y, along, vertical};
  if (machine.graphics.text.horiz == CENTER_TEXT) p.x0 = x - w / 2;
  else if (machine.graphics.text.horiz == RIGHT_TEXT) p.x0 = x - w;
  if (machine.graphics.text.vert == CENTER_TEXT) p.y0 = y - h / 2;
  else if (machine.graphics.text.vert == BOTTOM_TEXT) p.y0 = y - h;
  return p;
}

void draw_bitmap(const Placement& p, const char* s) {
  const uint8_t* font = font8x8_cp437();
  int size = std::max(machine.graphics.text.charsize, 1);
  int pen = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c; ++c, pen += 8 * size) {
    const uint8_t* glyph = font + *c * 8;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        if (!((glyph[row] >> (7 - col)) & 1)) continue;
        for (int i = 0; i < size; ++i)
          for (int j = 0; j < size; ++j) {
            int x, y;
            p.at(pen + col * size + i, row * size + j, &x, &y);
            plot(x, y, machine.graphics.color);
          }
      }
  }
}

void draw_stroked(const Placement& p, const char* s) {
  double sx = stroke_scale(false).factor(), sy = stroke_scale(true).factor();
  int cap_top = face().cap_top;
  int pen = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c; ++c) {
    const StrokeGlyph* gl = stroke_glyph(*c);
    if (!gl) continue;
    bool down = false;
    int px = 0, py = 0;
    for (int i = 0; i < gl->count; ++i) {
      int vx = kStrokeVertices[2 * (gl->start + i)], vy = kStrokeVertices[2 * (gl->start + i) + 1];
      if (vx == kStrokePenUp) {
        down = false;
        continue;
      }
      int x, y;
      p.at(pen + (vx - gl->left) * sx + 0.5, (vy - cap_top) * sy + 0.5, &x, &y);
      if (down) thin_line(px, py, x, y);
      px = x;
      py = y;
      down = true;
    }
    pen += char_advance(*c);
  }
}

}  // namespace

void settextstyle(int font, int direction, int charsize) {
  if (font < DEFAULT_FONT || font > BOLD_FONT) {
    set_result(grInvalidFont);
    return;
  }
  machine.graphics.text.font = font;
  machine.graphics.text.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
  machine.graphics.text.charsize = std::clamp(charsize, 0, 10);
}

void setusercharsize(int multx, int divx, int multy, int divy) {
  // Beyond a factor of 1000 either way nothing fits the screen; the bound
  // keeps the scale's arithmetic in range.
  constexpr int kMost = 1000;
  if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0 || multx > kMost || divx > kMost || multy > kMost ||
      divy > kMost) {
    set_result(grError);
    return;
  }
  machine.graphics.user_size[0] = multx;
  machine.graphics.user_size[1] = divx;
  machine.graphics.user_size[2] = multy;
  machine.graphics.user_size[3] = divy;
}

void settextjustify(int horiz, int vert) {
  if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
    set_result(grError);
    return;
  }
  machine.graphics.text.horiz = horiz;
  machine.graphics.text.vert = vert;
}

void gettextsettings(textsettingstype* texttypeinfo) {
  if (texttypeinfo) *texttypeinfo = machine.graphics.text;
}

int textwidth(const char* s) {
  if (!s) return 0;
  int w = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c; ++c) w += char_advance(*c);
  return w;
}

int textheight(const char*) {
  if (!stroked()) return 8 * std::max(machine.graphics.text.charsize, 1);
  return stroke_scale(true).pixels(face().baseline - face().cap_top);
}

void outtextxy(int x, int y, const char* s) {
  if (!s || !*s) return;
  Placement p = place(x, y, s);
  if (stroked())
    draw_stroked(p, s);
  else
    draw_bitmap(p, s);
}

void outtext(const char* s) {
  if (!s) return;
  outtextxy(machine.graphics.x, machine.graphics.y, s);
  if (machine.graphics.text.direction == HORIZ_DIR && machine.graphics.text.horiz == LEFT_TEXT) machine.graphics.x += textwidth(s);
}

}  // namespace pc
