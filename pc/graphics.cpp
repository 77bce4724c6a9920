// The graphics library. (Drawing operations are being filled in; this
// first version keeps the state and links.)
#include "pc/graphics.h"

#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

namespace {
int g_result = grOk;
viewporttype g_view{0, 0, 639, 349, 1};
int g_x = 0, g_y = 0;
int g_color = 15, g_bk = 0;
linesettingstype g_line{SOLID_LINE, 0xFFFF, NORM_WIDTH};
fillsettingstype g_fill{SOLID_FILL, 15};
textsettingstype g_text{DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
}  // namespace

void reset_graphics_library() {
  g_result = grOk;
  g_view = {0, 0, 639, 349, 1};
  g_x = g_y = 0;
}

void initgraph(int* d, int* m, const char*) {
  if (d) *d = EGA;
  if (m) *m = EGAHI;
  set_graphics_active(true);
}
int graphresult() { int r = g_result; g_result = grOk; return r; }
void closegraph() { set_graphics_active(false); }
int getmaxx() { return 639; }
int getmaxy() { return 349; }
int getmaxcolor() { return 15; }
void setviewport(int l, int t, int r, int b, int c) { g_view = {l, t, r, b, c}; g_x = g_y = 0; }
void clearviewport() {}
void getviewsettings(viewporttype* v) { *v = g_view; }
void cleardevice() {}
void moveto(int x, int y) { g_x = x; g_y = y; }
void moverel(int dx, int dy) { g_x += dx; g_y += dy; }
int getx() { return g_x; }
int gety() { return g_y; }
void lineto(int x, int y) { g_x = x; g_y = y; }
void linerel(int dx, int dy) { g_x += dx; g_y += dy; }
void line(int, int, int, int) {}
void rectangle(int, int, int, int) {}
void bar(int, int, int, int) {}
void bar3d(int, int, int, int, int, int) {}
void circle(int, int, int) {}
void arc(int, int, int, int, int) {}
void ellipse(int, int, int, int, int, int) {}
void fillellipse(int, int, int, int) {}
void pieslice(int, int, int, int, int) {}
void sector(int, int, int, int, int, int) {}
void drawpoly(int, const int*) {}
void fillpoly(int, const int*) {}
void floodfill(int, int, int) {}
void putpixel(int, int, int) {}
unsigned getpixel(int, int) { return 0; }
void setcolor(int c) { g_color = c & 15; }
int getcolor() { return g_color; }
void setbkcolor(int c) { g_bk = c & 15; }
int getbkcolor() { return g_bk; }
void setlinestyle(int s, unsigned p, int t) { g_line = {s, p, t}; }
void getlinesettings(linesettingstype* l) { *l = g_line; }
void setfillstyle(int p, int c) { g_fill = {p, c}; }
void setfillpattern(const char*, int c) { g_fill = {USER_FILL, c}; }
void getfillsettings(fillsettingstype* f) { *f = g_fill; }
void setwritemode(int) {}
void setpalette(int, int) {}
void setallpalette(const palettetype*) {}
void getpalette(palettetype* p) { p->size = 16; for (int i = 0; i < 16; ++i) p->colors[i] = 0; }
const palettetype* getdefaultpalette() { static palettetype p{16, {}}; return &p; }
unsigned imagesize(int, int, int, int) { return 0xFFFF; }
void getimage(int, int, int, int, void*) {}
void putimage(int, int, const void*, int) {}
void settextstyle(int f, int d, int s) { g_text.font = f; g_text.direction = d; g_text.charsize = s; }
void settextjustify(int h, int v) { g_text.horiz = h; g_text.vert = v; }
void gettextsettings(textsettingstype* t) { *t = g_text; }
void outtext(const char*) {}
void outtextxy(int, int, const char*) {}
int textwidth(const char*) { return 0; }
int textheight(const char*) { return 0; }

void install_mouse_driver(const Settings&, bool) {}
void install_snapshot(const Settings&, bool) {}
void mouse_report(int, int, int) {}
void mouse_remove() {}
bool mouse_cursor_shown() { return false; }
bool save_png(const char*) { return false; }
void render_screen(uint32_t*, int* w, int* h) { *w = 640; *h = 350; }
const uint8_t* font8x8_cp437() { static uint8_t f[2048]; return f; }
const uint8_t* font8x16_cp437() { static uint8_t f[4096]; return f; }

}  // namespace pc
