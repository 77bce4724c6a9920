// Inside the virtual PC: the EGA model, fonts and mouse as the host
// backends (window, snapshots) and the tests see them. Program code uses
// pc/graphics.h, INT 10h / INT 33h, the ports and A000:0000 instead.
#ifndef QUORBIT_PC_GRAPHICS_HW_H
#define QUORBIT_PC_GRAPHICS_HW_H

#include <cstdint>

#include "pc/hardware.h"

namespace pc {

// --------------------------------------------------------------- EGA -----

constexpr int kEgaBytesPerRow = 80;
constexpr int kEgaPlaneSize = 0x10000;  // 64 KiB a plane, as on the card

// Colour number 0-15 of a screen pixel (the four plane bits), 0 outside.
uint8_t ega_pixel(int x, int y);
// Sets a pixel's four plane bits directly, bypassing the registers.
void ega_set_pixel(int x, int y, uint8_t color);
// Sets every pixel of a rectangle (inclusive, cut to the screen) directly,
// a display byte at a time: what clearing a viewport costs.
void ega_fill(int x0, int y0, int x1, int y1, uint8_t color);
// One byte of one plane (0-3) at an offset of the A000h window.
uint8_t ega_plane_byte(int plane, uint32_t offset);
// The attribute controller's palette: entry 0-15 -> EGA colour 0-63.
uint8_t ega_palette(int index);
// RGB (0xRRGGBB) of an EGA colour value 0-63 (bits rgbRGB).
uint32_t ega_rgb(uint8_t value);
// Grows with every change of the planes or the palette, so that a
// backend can tell whether the picture must be made again.
uint32_t ega_change_count();
// Registers back to their power-on values, palette to the default,
// planes cleared: what a mode set does.
void ega_reset(bool clear_planes);

// The library's own state back to "not initialised" (closed graph).
void reset_graphics_library();

// ------------------------------------------------------------- Fonts -----

// Code page 437 glyphs from the console fonts, 256 each, one byte a row,
// bit 7 leftmost.
const uint8_t* font8x8_cp437();    // 8 bytes a glyph
const uint8_t* font8x16_cp437();   // 16 bytes a glyph

// An RGB image of what the local screen shows: the graphics screen with
// its palette when graphics are active, else the 80 x 25 text screen in
// the 8 x 16 font and the 16 colours (640 x 400). Returns the size;
// pixels (0xRRGGBB) go into out, which holds at least 640 x 400.
void render_screen(uint32_t* out, int* width, int* height);

// ------------------------------------------------------------- Mouse -----

// The mouse as the window backend (or a test) reports it: position in
// pixels of the 640 x 350 screen, buttons bit 0 left, 1 right, 2 middle.
// The first report makes the driver "installed".
void mouse_report(int x, int y, int buttons);
// Whether the driver's pointer is drawn (functions 1 and 2 keep a hide
// count as the driver does: shown when it is back at 0).
bool mouse_cursor_shown();

// ----------------------------------------------------------- Snapshot ----

// Writes render_screen() as a PNG file. False when the file cannot be
// written.
bool save_png(const char* path);

}  // namespace pc

#endif  // QUORBIT_PC_GRAPHICS_HW_H
