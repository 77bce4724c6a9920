// RIP drawing commands: colours and palette, line and fill styles, shapes,
// the graphics window (the RIPscrip viewport), screen copies, the
// clipboard and the full reset.
//
// Not written yet: every handler below is an entry of the command table
// that does nothing, so that the commands are parsed and skipped.
//
// Note for RIP_RESET_WINDOWS: it moves the text cursor through
// SetTextWindow; call HideCursorInRipLine first, as the text window's
// commands do, in case RIP_NO_MORE showed it earlier in the line.
#include "pc/graphics.h"
#include "rip/rip.h"

void RIPEMULATORCLASS::SetGraphicsWindow(int left, int top, int right, int bottom) {
  gw_left = left;
  gw_top = top;
  gw_right = right;
  gw_bottom = bottom;
  saved_pos_x = saved_pos_y = 0;
}

void RIPEMULATORCLASS::PutClipboard(unsigned, const void*) {}

void RIPEMULATORCLASS::RIP_VIEWPORT(const char*) {}
void RIPEMULATORCLASS::RIP_RESET_WINDOWS(const char*) {}
void RIPEMULATORCLASS::RIP_ERASE_VIEW(const char*) {}
void RIPEMULATORCLASS::RIP_COLOR(const char*) {}
void RIPEMULATORCLASS::RIP_SET_PALETTE(const char*) {}
void RIPEMULATORCLASS::RIP_ONE_PALETTE(const char*) {}
void RIPEMULATORCLASS::RIP_WRITE_MODE(const char*) {}
void RIPEMULATORCLASS::RIP_MOVE(const char*) {}
void RIPEMULATORCLASS::RIP_PIXEL(const char*) {}
void RIPEMULATORCLASS::RIP_LINE(const char*) {}
void RIPEMULATORCLASS::RIP_RECTANGLE(const char*) {}
void RIPEMULATORCLASS::RIP_BAR(const char*) {}
void RIPEMULATORCLASS::RIP_CIRCLE(const char*) {}
void RIPEMULATORCLASS::RIP_OVAL(const char*) {}
void RIPEMULATORCLASS::RIP_FILLED_OVAL(const char*) {}
void RIPEMULATORCLASS::RIP_ARC(const char*) {}
void RIPEMULATORCLASS::RIP_OVAL_ARC(const char*) {}
void RIPEMULATORCLASS::RIP_PIE_SLICE(const char*) {}
void RIPEMULATORCLASS::RIP_OVAL_PIE_SLICE(const char*) {}
void RIPEMULATORCLASS::RIP_BEZIER(const char*) {}
void RIPEMULATORCLASS::RIP_POLYGON(const char*) {}
void RIPEMULATORCLASS::RIP_FILL_POLYGON(const char*) {}
void RIPEMULATORCLASS::RIP_FILL(const char*) {}
void RIPEMULATORCLASS::RIP_LINE_STYLE(const char*) {}
void RIPEMULATORCLASS::RIP_FILL_STYLE(const char*) {}
void RIPEMULATORCLASS::RIP_FILL_PATTERN(const char*) {}
void RIPEMULATORCLASS::RIP_GET_IMAGE(const char*) {}
void RIPEMULATORCLASS::RIP_PUT_IMAGE(const char*) {}
void RIPEMULATORCLASS::RIP_COPY_REGION(const char*) {}
