// The raster graphics library of the virtual PC: the BGI operation set on
// the EGA 640 x 350, 16-colour planar screen.
//
// Program code (rip/) calls these with the names, argument orders and
// constants a DOS program compiled against the BGI would use:
// pc::initgraph(&driver, &mode, ""), pc::line(...), pc::putimage(...).
// Every drawing operation goes through the EGA model behind A000:0000, so
// pixels drawn here and bytes the program writes to the planes directly
// (through pc::pokeb with the sequencer and graphics controller set up)
// are the same pixels.
//
// Coordinates of drawing, image and text operations are relative to the
// current viewport; with clipping on nothing is drawn outside it, and
// nothing is ever drawn outside the screen.
#ifndef QUORBIT_PC_GRAPHICS_H
#define QUORBIT_PC_GRAPHICS_H

#include <cstdint>

namespace pc {

// ------------------------------------------------------------ Set-up -----

// Drivers and modes of initgraph.
enum graphics_drivers { DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5, VGA = 9 };
enum graphics_modes { EGALO = 0, EGAHI = 1 };

// graphresult codes.
enum graphics_errors {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grError = -11,
  grInvalidMode = -10,
  grFontNotFound = -8,
  grInvalidFont = -13,
};

// Switches to mode 10h (640 x 350, 16 colours) through INT 10h and puts the
// library into its start state: viewport the whole screen, clipping on,
// position (0, 0), colour 15, background 0, solid thin lines, solid fill
// in colour 15, font 0 size 1 horizontal, justification left/top, the
// default EGA palette, the screen cleared. Accepts driver EGA (or DETECT,
// which is answered with EGA) and mode EGAHI; any other driver or mode
// sets graphresult to grInvalidDriver / grInvalidMode and leaves the text
// screen as it was. The path (where a DOS library would load its driver
// and font files) is not needed: the driver and the stroked fonts are
// built in.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
// The result of the last operation that can fail, then reset to grOk.
int graphresult();
// Back to the text mode that was set before initgraph (through INT 10h).
void closegraph();

// ----------------------------------------------- Viewport and position ---

struct viewporttype {
  int left, top, right, bottom;
  int clip;
};

// Screen coordinates, inclusive; clip not 0 clips drawing to it. An
// invalid rectangle (left > right, top > bottom, off the screen) sets
// graphresult grError and changes nothing. Moves the position to (0, 0).
void setviewport(int left, int top, int right, int bottom, int clip);
// Fills the viewport with colour 0 (the background) and moves to (0, 0).
void clearviewport();
void getviewsettings(viewporttype* viewport);

void moveto(int x, int y);
int getx();
int gety();

// ------------------------------------------------------------ Drawing ----

// Lines and outlines use the colour, line style and thickness; filled
// shapes use the fill style and fill colour and outline in the colour.
void lineto(int x, int y);   // draws and moves
void line(int x1, int y1, int x2, int y2);  // does not move
void rectangle(int left, int top, int right, int bottom);
// A filled rectangle in the fill style, without outline.
void bar(int left, int top, int right, int bottom);
// Angles in degrees counter-clockwise from 3 o'clock; start > end wraps
// through 360. Radii are in pixels; circles, arcs and pie slices are
// corrected for the EGA's aspect ratio (y radius = radius * 0.775,
// rounded) so that they look round.
void circle(int x, int y, int radius);
void arc(int x, int y, int stangle, int endangle, int radius);
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
void fillellipse(int x, int y, int xradius, int yradius);
void pieslice(int x, int y, int stangle, int endangle, int radius);
void sector(int x, int y, int stangle, int endangle, int xradius, int yradius);
// polypoints holds numpoints pairs (x, y). drawpoly draws numpoints - 1
// segments (close a polygon by repeating the first point); fillpoly fills
// the polygon (closed implicitly) and outlines it.
void drawpoly(int numpoints, const int* polypoints);
void fillpoly(int numpoints, const int* polypoints);
// Fills from (x, y) outwards in the fill style up to pixels of colour
// border (4-connected). A seed on the border or outside the viewport
// does nothing.
void floodfill(int x, int y, int border);
void putpixel(int x, int y, int color);

// -------------------------------------------------------------- State ----

enum line_styles { SOLID_LINE = 0, DOTTED_LINE = 1, CENTER_LINE = 2, DASHED_LINE = 3, USERBIT_LINE = 4 };
enum line_widths { NORM_WIDTH = 1, THICK_WIDTH = 3 };
enum fill_patterns {
  EMPTY_FILL = 0,       // background colour
  SOLID_FILL = 1,
  LINE_FILL = 2,        // ---
  LTSLASH_FILL = 3,     // ///
  SLASH_FILL = 4,       // /// thick
  BKSLASH_FILL = 5,     // \\\ thick
  LTBKSLASH_FILL = 6,   // \\\.
  HATCH_FILL = 7,
  XHATCH_FILL = 8,
  INTERLEAVE_FILL = 9,
  WIDE_DOT_FILL = 10,
  CLOSE_DOT_FILL = 11,
  USER_FILL = 12,       // the pattern of setfillpattern
};
enum putimage_ops { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };
enum COLORS {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

struct linesettingstype {
  int linestyle;
  unsigned upattern;
  int thickness;
};
struct fillsettingstype {
  int pattern;
  int color;
};

// Colours are taken modulo 16.
void setcolor(int color);
int getcolor();
// Background = palette entry 0 takes the palette value of entry color.
void setbkcolor(int color);
int getbkcolor();
// style 0-4; upattern is used with USERBIT_LINE, bit 0 first along the
// line, again every 16 pixels; thickness NORM_WIDTH or THICK_WIDTH. Other values set graphresult
// grError and keep the previous style.
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype* lineinfo);
// pattern 0-11 (USER_FILL selects the last user pattern); other values:
// grError, style unchanged.
void setfillstyle(int pattern, int color);
// Eight rows of eight pixels, bit 7 leftmost, row 0 at screen rows that
// are multiples of 8; selects USER_FILL.
void setfillpattern(const char* upattern, int color);
void getfillsettings(fillsettingstype* fillinfo);

// A palette record: the number of entries (16), then one EGA palette
// register value (0-63, bits rgbRGB) per colour.
constexpr int MAXCOLORS = 15;
struct palettetype {
  unsigned char size;
  signed char colors[MAXCOLORS + 1];
};
static_assert(sizeof(palettetype) == 17);

// colour 0-15, value 0-63; out of range values are ignored (grError).
void setpalette(int colornum, int color);
// Entries with value -1 keep their colour.
void setallpalette(const palettetype* palette);
void getpalette(palettetype* palette);
// The palette set by initgraph: 0, 1, 2, 3, 4, 5, 20, 7, 56 ... 63.
const palettetype* getdefaultpalette();

// ------------------------------------------------------------- Images ----

// Image format, byte for byte (icon files hold it):
//   offset 0: uint16 LE  width - 1
//   offset 2: uint16 LE  height - 1
//   offset 4: height rows, top row first; each row is four plane strips in
//             plane order 0, 1, 2, 3 (colour bit values 1, 2, 4, 8), each
//             strip (width + 7) / 8 bytes, bit 7 of the first byte the
//             leftmost pixel, unused low bits of the last byte 0.
// Size = 4 + height * 4 * ((width + 7) / 8), no trailer.
//
// imagesize returns that size, or 0xFFFF when it would be 64 KiB or more
// (the 16-bit library's limit); left/right and top/bottom may come in
// either order.
unsigned imagesize(int left, int top, int right, int bottom);
// Pixels outside the screen read as colour 0; clipping does not apply. A
// rectangle too large for an image (imagesize 0xFFFF) copies nothing.
void getimage(int left, int top, int right, int bottom, void* bitmap);
// Draws at (left, top) with op (putimage_ops); pixels outside the viewport
// (clipping on) or the screen are skipped. An unknown op draws nothing.
// Like the DOS library it trusts the header: the buffer must hold the
// whole image (check images read from files with image_fits first).
void putimage(int left, int top, const void* bitmap, int op);
// True when a buffer of size bytes holds the whole image its header
// describes (at least 4 bytes and the rows the two words promise).
bool image_fits(const void* bitmap, unsigned long size);

// --------------------------------------------------------------- Text ----

enum font_names {
  DEFAULT_FONT = 0,    // 8 x 8 bitmap
  TRIPLEX_FONT = 1,
  SMALL_FONT = 2,
  SANS_SERIF_FONT = 3,
  GOTHIC_FONT = 4,
  SCRIPT_FONT = 5,
  SIMPLEX_FONT = 6,
  TRIPLEX_SCR_FONT = 7,
  COMPLEX_FONT = 8,
  EUROPEAN_FONT = 9,
  BOLD_FONT = 10,
};
enum text_directions { HORIZ_DIR = 0, VERT_DIR = 1 };  // vertical reads upwards
enum text_just { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };

struct textsettingstype {
  int font;
  int direction;
  int charsize;
  int horiz;
  int vert;
};

// font 0-10, direction 0-1, charsize 0-10 (above 10 is taken as 10).
// Font 0 is scaled by whole pixels (size 0 as 1); stroked fonts by the
// factors 3/5, 2/3, 3/4, 1, 4/3, 5/3, 2, 5/2, 3, 4 for sizes 1-10 (size 4
// is the design size), and at size 0 by the user's factors. The capitals'
// height is the design's times the factor, the fraction cut off (the
// triplex font's are 12, 14, 15, 21, 28, 35, 42, 52, 63 and 84 pixels at
// sizes 1-10), and the widths follow from that height as the design's
// proportions have them: a glyph's advance is its design width times the
// height over the design height, rounded, and a text's width the sum of
// its glyphs'. An unknown font sets grInvalidFont and keeps the old one.
void settextstyle(int font, int direction, int charsize);
// The factors of stroked text at character size 0: multx / divx across,
// multy / divy up (1:1, the design size, until set). A factor whose terms
// are not 1 to 1000 sets grError and keeps the old ones.
void setusercharsize(int multx, int divx, int multy, int divy);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* texttypeinfo);
// Draws at the position in the colour; with left justification and
// horizontal direction the position moves to the end of the text.
void outtext(const char* textstring);
void outtextxy(int x, int y, const char* textstring);
// Extent along the direction of writing / across it, in pixels, in the
// current font and size.
int textwidth(const char* textstring);
int textheight(const char* textstring);

}  // namespace pc

#endif  // QUORBIT_PC_GRAPHICS_H
