// RIP buttons: RIP_BUTTON_STYLE, RIP_BUTTON and their drawing. A button
// is a face (a bar, an icon or the clipboard image) with optional bevel,
// chisel, recess or sunken edges and a label around or on it; with the
// mouse-button style it also becomes a mouse region.
#include <cstdio>
#include <cstring>

#include "pc/graphics.h"
#include "pc/pc.h"
#include "rip/rip.h"

namespace {

// Style flags.
constexpr unsigned kClipboardFace = 1;
constexpr unsigned kInvert = 2;
constexpr unsigned kReset = 4;
constexpr unsigned kChisel = 8;
constexpr unsigned kRecess = 16;
constexpr unsigned kShadow = 32;
constexpr unsigned kCopyToClipboard = 64;
constexpr unsigned kIconFace = 128;
constexpr unsigned kBevel = 512;
constexpr unsigned kMouseButton = 1024;
constexpr unsigned kUnderlineHotkey = 2048;
constexpr unsigned kHighlightedIcon = 4096;
constexpr unsigned kSunken = 32768;

// Flags 2.
constexpr int kHighlightHotkey = 2;
constexpr int kLabelLeft = 8;
constexpr int kLabelRight = 16;

constexpr int kStateSelected = 1;
constexpr unsigned kTooLarge = 0xFFFF;
constexpr int kTextPart = 80;  // icon name, label and host command

// How far a label's anchor sits above the vertical centre, by stroked
// font 0-10 and character size 1-10.
constexpr int kLabelOffset[11][10] = {
    {3, 7, 11, 15, 19, 23, 27, 31, 35, 39},
    {12, 14, 15, 21, 28, 35, 42, 52, 63, 84},
    {3, 4, 5, 6, 8, 10, 12, 15, 18, 24},
    {12, 14, 15, 21, 28, 35, 42, 52, 63, 84},
    {12, 14, 15, 21, 28, 35, 42, 52, 63, 84},
    {12, 14, 15, 21, 28, 35, 42, 52, 63, 84},
    {12, 14, 15, 21, 28, 35, 42, 52, 63, 84},
    {12, 24, 15, 21, 28, 35, 42, 53, 63, 84},
    {12, 14, 15, 21, 28, 35, 42, 52, 63, 85},
    {25, 28, 31, 42, 56, 76, 84, 105, 126, 168},
    {24, 26, 30, 40, 52, 66, 80, 100, 120, 160},
};

int label_offset(int font, int size) {
  if (font < 0 || font > 10 || size < 1 || size > 10) return 0;
  return kLabelOffset[font][size - 1];
}

// The chisel groove's insets by the button's height.
struct Inset {
  int up_to, h, v;
};
constexpr Inset kChiselInsets[] = {
    {11, 1, 1}, {24, 3, 2}, {39, 4, 3}, {74, 6, 5}, {149, 7, 5}, {199, 8, 6}, {249, 10, 6}, {299, 11, 8},
};

void chisel_insets(int height, int* h, int* v) {
  for (const Inset& i : kChiselInsets)
    if (height <= i.up_to) {
      *h = i.h;
      *v = i.v;
      return;
    }
  *h = 13;
  *v = 9;
}

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Copies text up to `end` (or its end) into a part of 81 bytes, cut at 80
// characters.
void store_part(char* part, const char* text, const char* end) {
  size_t n = end ? static_cast<size_t>(end - text) : std::strlen(text);
  if (n > kTextPart) n = kTextPart;
  std::memcpy(part, text, n);
  part[n] = '\0';
}

struct Palette {
  bool selected;
  // The colour in the normal look, its complement in the selected one.
  int operator()(int v) const { return selected ? ~v : v; }
};

// A line in a colour.
void stroke(int color, int x1, int y1, int x2, int y2) {
  pc::setcolor(color);
  pc::line(x1, y1, x2, y2);
}

}  // namespace

void RIPEMULATORCLASS::RIP_BUTTON_STYLE(const char* p) {
  static constexpr int kDigits[14] = {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int i = 0, at = 0; i < 14; at += kDigits[i], ++i)
    drawing_.button_style[i] = static_cast<int16_t>(MegaNum(p, at, kDigits[i]));
}

void RIPEMULATORCLASS::RIP_BUTTON(const char* p) {
  MOUSESTRUCT b;
  std::memset(&b, 0, sizeof b);
  const int16_t* style = drawing_.button_style;
  b.width = style[0];
  b.height = style[1];
  b.orientation = style[2];
  b.style_flags = static_cast<uint16_t>(style[3]);
  b.bevel_size = style[4];
  b.label_color = style[5];
  b.shadow_color = style[6];
  b.bright_color = style[7];
  b.dark_color = style[8];
  b.surface_color = style[9];
  b.group = style[10];
  b.flags2 = style[11];
  b.underline_color = style[12];
  b.corner_color = style[13];
  b.left = static_cast<int16_t>(MegaNum(p, 0, 2));
  b.top = static_cast<int16_t>(MegaNum(p, 2, 2));
  if (b.width != 0 && b.height != 0) {
    b.right = static_cast<int16_t>(b.left + b.width - 1);
    b.bottom = static_cast<int16_t>(b.top + b.height - 1);
  } else {
    b.right = static_cast<int16_t>(MegaNum(p, 4, 2));
    b.bottom = static_cast<int16_t>(MegaNum(p, 6, 2));
  }
  b.hotkey = static_cast<int16_t>(MegaNum(p, 8, 2));
  b.state_flags = static_cast<int16_t>(MegaNum(p, 10, 1));

  const char* text = p + 12;
  const char* first = std::strstr(text, "<>");
  store_part(b.icon_name, text, first);
  if (first) {
    const char* label = first + 2;
    const char* second = std::strstr(label, "<>");
    store_part(b.label, label, second);
    if (second) store_part(b.host_command, second + 2, nullptr);
  }

  DisplayButton(&b);
  b.style_flags &= ~kClipboardFace;

  if (!(b.style_flags & kMouseButton)) return;
  MOUSEREGION r{};
  r.left = b.left;
  r.top = b.top;
  r.right = b.right;
  r.bottom = b.bottom;
  r.invert = (b.style_flags & (kInvert | kHighlightedIcon)) ? 1 : 0;
  r.reset = (b.style_flags & kReset) ? 1 : 0;
  regions_.Add(r, &b, b.host_command);
}

// Where a button's parts lie while it is drawn: the face (x0, y0)-(x1, y1),
// the outer rectangle that each edge style widens, and the chisel's
// horizontal inset, which an on-face label keeps clear of.
struct ButtonFrame {
  int x0, y0, x1, y1;
  int ol, ot, orr, ob;
  int h_inset = 0;
};

namespace {

// Whether a rectangle of the viewport's coordinates encloses all of the
// viewport, so that its outline and every larger one draw nothing.
bool encloses_viewport(int left, int top, int right, int bottom) {
  pc::viewporttype v;
  pc::getviewsettings(&v);
  return left < 0 && top < 0 && right > v.right - v.left && bottom > v.bottom - v.top;
}

// Each edge style draws one more ring outside (or inside) the face.
void draw_bevel(const MOUSESTRUCT& b, const Palette& c, ButtonFrame& f) {
  for (int i = 0; i < b.bevel_size; ++i) {
    --f.ol, --f.ot, ++f.orr, ++f.ob;
    if (encloses_viewport(f.ol, f.ot, f.orr, f.ob)) {
      // A bevel of thousands of rings (a size the stream may give) would
      // take minutes to stroke for nothing: the rest only widen the frame.
      int rest = b.bevel_size - i - 1;
      f.ol -= rest, f.ot -= rest, f.orr += rest, f.ob += rest;
      break;
    }
    stroke(c(b.bright_color), f.ol, f.ob, f.ol, f.ot);
    stroke(c(b.bright_color), f.ol, f.ot, f.orr, f.ot);
    stroke(c(b.dark_color), f.orr, f.ot, f.orr, f.ob);
    stroke(c(b.dark_color), f.orr, f.ob, f.ol, f.ob);
  }
  int corner = c(b.corner_color);
  stroke(corner, f.x0 - 1, f.y0 - 1, f.ol, f.ot);
  stroke(corner, f.x1 + 1, f.y0 - 1, f.orr, f.ot);
  stroke(corner, f.x1 + 1, f.y1 + 1, f.orr, f.ob);
  stroke(corner, f.x0 - 1, f.y1 + 1, f.ol, f.ob);
}

void draw_chisel(const MOUSESTRUCT& b, const Palette& c, ButtonFrame& f) {
  int h, v;
  chisel_insets(f.y1 - f.y0 + 1, &h, &v);
  f.h_inset = h;
  const int x0 = f.x0, y0 = f.y0, x1 = f.x1, y1 = f.y1;
  int dark = c(b.dark_color), bright = c(b.bright_color);
  stroke(dark, x0 + h, y0 + v, x1 - h, y0 + v);
  stroke(bright, x1 - h, y0 + v + 1, x1 - h, y1 - v);
  stroke(bright, x1 - h, y1 - v, x0 + h + 1, y1 - v);
  stroke(dark, x0 + h, y1 - v, x0 + h, y0 + v + 1);
  stroke(bright, x0 + h + 1, y0 + v + 1, x1 - h - 1, y0 + v + 1);
  stroke(dark, x1 - h - 1, y0 + v + 2, x1 - h - 1, y1 - v - 1);
  stroke(dark, x1 - h - 2, y1 - v - 1, x0 + h + 2, y1 - v - 1);
  stroke(bright, x0 + h + 1, y1 - v - 1, x0 + h + 1, y0 + v + 2);
}

void draw_recess(const MOUSESTRUCT& b, const Palette& c, ButtonFrame& f) {
  --f.ol, --f.ot, ++f.orr, ++f.ob;
  int back = c(pc::getbkcolor());
  stroke(back, f.ol, f.ob, f.ol, f.ot);
  stroke(back, f.ol, f.ot, f.orr, f.ot);
  stroke(back, f.orr, f.ot, f.orr, f.ob);
  stroke(back, f.orr, f.ob, f.ol, f.ob);
  --f.ol, --f.ot, ++f.orr, ++f.ob;
  stroke(c(b.dark_color), f.ol, f.ob, f.ol, f.ot);
  stroke(c(b.bright_color), f.ol, f.ot, f.orr, f.ot);
  stroke(c(b.bright_color), f.orr, f.ot, f.orr, f.ob);
  stroke(c(b.dark_color), f.orr, f.ob, f.ol, f.ob);
  int corner = c(b.corner_color);
  pc::putpixel(f.ol, f.ot, corner);
  pc::putpixel(f.orr, f.ot, corner);
  pc::putpixel(f.orr, f.ob, corner);
  pc::putpixel(f.ol, f.ob, corner);
}

void draw_sunken(const MOUSESTRUCT& b, const Palette& c, const ButtonFrame& f) {
  const int x0 = f.x0, y0 = f.y0, x1 = f.x1, y1 = f.y1;
  stroke(c(b.dark_color), x0, y0, x1, y0);
  stroke(c(b.bright_color), x1, y0 + 1, x1, y1);
  stroke(c(b.bright_color), x1 - 1, y1, x0 + 1, y1);
  stroke(c(b.dark_color), x0, y1, x0, y0 + 1);
  int corner = c(b.corner_color);
  pc::putpixel(x0, y0, corner);
  pc::putpixel(x1, y0, corner);
  pc::putpixel(x1, y1, corner);
  pc::putpixel(x0, y1, corner);
}

// The label's text as shown and where it starts, by orientation: 0 above,
// 1 left, 2 on the face, 3 right, 4 below.
struct LabelPlace {
  char s[kTextPart + 8];
  int x = 0, y = 0;
};

LabelPlace place_label(const MOUSESTRUCT& b, const ButtonFrame& f, int font, int char_size) {
  LabelPlace p;
  // Above and below, and on the face, the label may sit at either side.
  auto sided = [&](int left_x, int right_x) {
    if (b.flags2 & kLabelLeft) {
      std::snprintf(p.s, sizeof p.s, " %s", b.label);
      p.x = left_x;
    } else if (b.flags2 & kLabelRight) {
      std::snprintf(p.s, sizeof p.s, "%s ", b.label);
      p.x = right_x - pc::textwidth(p.s);
    } else {
      std::snprintf(p.s, sizeof p.s, "%s", b.label);
      p.x = f.x0 + (f.x1 - f.x0 + 1) / 2 - pc::textwidth(p.s) / 2;
    }
  };
  const int orientation = b.orientation;
  if (orientation == 0 || orientation == 4) {
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
    p.y = orientation == 0 ? f.ot - pc::textheight(b.label) - 5 : f.ob + 1;
    sided(f.ol, f.orr);
  } else {
    pc::settextjustify(pc::LEFT_TEXT, pc::CENTER_TEXT);
    p.y = f.y0 + (f.y1 - f.y0 + 1) / 2 - label_offset(font, char_size) / 2;
    if (orientation == 1) {
      std::snprintf(p.s, sizeof p.s, "%s ", b.label);
      p.x = f.ol - pc::textwidth(p.s);
    } else if (orientation == 2) {
      sided(f.x0 + f.h_inset, f.x1 - f.h_inset);
    } else {
      std::snprintf(p.s, sizeof p.s, " %s  ", b.label);
      p.x = f.orr;
    }
  }
  return p;
}

// The label with its shadow and its hot key's letter underlined or
// highlighted: the first letter of the shown string that matches the key.
void draw_label(const MOUSESTRUCT& b, const LabelPlace& p) {
  const unsigned style = b.style_flags;
  const char* letter = nullptr;
  if ((style & kUnderlineHotkey) || (b.flags2 & kHighlightHotkey))
    for (const char* q = p.s; *q; ++q)
      if (upper(static_cast<unsigned char>(*q)) == upper(b.hotkey)) {
        letter = q;
        break;
      }
  int prefix_width = 0;
  if (letter) {
    char prefix[sizeof p.s];
    std::memcpy(prefix, p.s, static_cast<size_t>(letter - p.s));
    prefix[letter - p.s] = '\0';
    prefix_width = pc::textwidth(prefix);
  }
  bool underline = (style & kUnderlineHotkey) && letter;
  const int x = p.x, y = p.y;

  if (style & kShadow) {
    pc::setcolor(b.shadow_color);
    pc::outtextxy(x + 2, y + 2, p.s);
    if (underline) pc::outtextxy(x + prefix_width + 2, y + 4, "_");
  }
  pc::setcolor(b.label_color);
  pc::outtextxy(x + 1, y + 1, p.s);
  pc::setcolor(b.underline_color);
  if (underline) pc::outtextxy(x + prefix_width + 1, y + 3, "_");
  if ((b.flags2 & kHighlightHotkey) && letter) {
    const char one[2] = {*letter, '\0'};
    pc::outtextxy(x + prefix_width + 1, y + 1, one);
  }
}

}  // namespace

// The face: the clipboard's image, an icon or a plain bar. The clipboard
// and an icon give the face its extent. False when there is no face to
// show (a clipboard face without a clipboard image).
bool RIPEMULATORCLASS::DrawButtonFace(const MOUSESTRUCT& b, bool selected, ButtonFrame& f) {
  if (b.style_flags & kClipboardFace) {
    const unsigned char* w = drawing_.clipboard.get();
    if (!w || !pc::image_fits(w, drawing_.clipboard_size)) return false;
    pc::putimage(f.ol, f.ot, w, selected ? pc::NOT_PUT : pc::COPY_PUT);
    f.x1 = f.orr = f.x0 + (w[0] | (w[1] << 8));
    f.y1 = f.ob = f.y0 + (w[2] | (w[3] << 8));
    return true;
  }
  if (b.style_flags & kIconFace) {
    int w, h, highlighted;
    GetIconParameters(b.icon_name, &w, &h, &highlighted);
    f.x1 = f.orr = f.x0 + w;
    f.y1 = f.ob = f.y0 + h;
    pc::bar(f.x0, f.y0, f.x1, f.y1);
    if (b.icon_name[0]) {
      if (!selected)
        LoadAndDisplayIcon(f.x0, f.y0, pc::COPY_PUT, 0, b.icon_name, ".ICN");
      else if ((b.style_flags & kHighlightedIcon) && highlighted)
        LoadAndDisplayIcon(f.x0, f.y0, pc::COPY_PUT, 0, b.icon_name, ".HIC");
      else
        LoadAndDisplayIcon(f.x0, f.y0, pc::NOT_PUT, 0, b.icon_name, ".ICN");
    }
    return true;
  }
  pc::bar(f.x0, f.y0, f.x1, f.y1);
  return true;
}

void RIPEMULATORCLASS::DisplayButton(MOUSESTRUCT* b) {
  const unsigned style = b->style_flags;
  const Palette c{(b->state_flags & kStateSelected) != 0};
  pc::setfillstyle(pc::SOLID_FILL, c(b->surface_color));
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
  ButtonFrame f{b->left, b->top, b->right, b->bottom, b->left, b->top, b->right, b->bottom};

  auto restore = [&] {
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
    pc::setcolor(drawing_.draw_color);
    pc::setlinestyle(drawing_.line_style, drawing_.user_pattern, drawing_.line_thickness);
    pc::setfillstyle(drawing_.fill_pattern, drawing_.fill_color);
  };

  // Without a clipboard image there is no face to show and no extent:
  // nothing is drawn and the rectangle stays as it was.
  if (!DrawButtonFace(*b, c.selected, f)) {
    restore();
    return;
  }
  // A clipboard face is the image alone; the others take their edges.
  if (!(style & kClipboardFace)) {
    if (style & kBevel) draw_bevel(*b, c, f);
    if (style & kChisel) draw_chisel(*b, c, f);
    if (style & kRecess) draw_recess(*b, c, f);
    if (style & kSunken) draw_sunken(*b, c, f);
  }

  b->right = static_cast<int16_t>(f.x1);
  b->bottom = static_cast<int16_t>(f.y1);
  b->outer_left = static_cast<int16_t>(f.ol);
  b->outer_top = static_cast<int16_t>(f.ot);
  b->outer_right = static_cast<int16_t>(f.orr);
  b->outer_bottom = static_cast<int16_t>(f.ob);

  if (style & kCopyToClipboard) {
    unsigned size = pc::imagesize(f.ol, f.ot, f.orr, f.ob);
    if (size != kTooLarge) {
      if (Block<unsigned char> image = allocate<unsigned char>(size)) {
        pc::getimage(f.ol, f.ot, f.orr, f.ob, image.get());
        PutClipboard(size, image.get());
      }
    }
  }

  if (b->label[0] && b->orientation >= 0 && b->orientation <= 4)
    draw_label(*b, place_label(*b, f, drawing_.font, drawing_.char_size));

  restore();
}
