// RIP text in the graphics library's fonts, drawn in the graphics window
// with the drawing colour: RIP_FONT_STYLE, RIP_TEXT, RIP_TEXT_XY and the
// text regions.
#include <cstring>

#include "pc/graphics.h"
#include "rip/rip.h"

void RIPEMULATORCLASS::RIP_FONT_STYLE(const char* p) {
  drawing_.font = MegaNum(p, 0, 2);
  drawing_.text_direction = MegaNum(p, 2, 2);
  drawing_.char_size = MegaNum(p, 4, 2);
  pc::settextstyle(drawing_.font, drawing_.text_direction, drawing_.char_size);
}

void RIPEMULATORCLASS::RIP_TEXT(const char* p) { pc::outtext(p); }

void RIPEMULATORCLASS::RIP_TEXT_XY(const char* p) { pc::outtextxy(MegaNum(p, 0, 2), MegaNum(p, 2, 2), p + 4); }

void RIPEMULATORCLASS::RIP_BEGIN_TEXT(const char* p) {
  int left = MegaNum(p, 0, 2), top = MegaNum(p, 2, 2), right = MegaNum(p, 4, 2), bottom = MegaNum(p, 6, 2);
  // A region with nothing on the screen leaves the text in the graphics
  // window, as a refused RIP_VIEWPORT does.
  if (!clip_to_screen(&left, &top, &right, &bottom)) {
    left = drawing_.gw_left, top = drawing_.gw_top, right = drawing_.gw_right, bottom = drawing_.gw_bottom;
  }
  drawing_.saved_gw[0] = drawing_.gw_left;
  drawing_.saved_gw[1] = drawing_.gw_top;
  drawing_.saved_gw[2] = drawing_.gw_right;
  drawing_.saved_gw[3] = drawing_.gw_bottom;
  drawing_.saved_region_x = pc::getx();
  drawing_.saved_region_y = pc::gety();
  drawing_.region_line = 0;
  drawing_.gw_left = left;
  drawing_.gw_top = top;
  drawing_.gw_right = right;
  drawing_.gw_bottom = bottom;
  UseGraphicsViewport();
  drawing_.saved_pos_x = pc::getx();
  drawing_.saved_pos_y = pc::gety();
}

void RIPEMULATORCLASS::RIP_REGION_TEXT(const char* p) {
  int justify = MegaNum(p, 0, 1);
  const char* text = p + 1;
  int y = pc::textheight(text) * drawing_.region_line;
  ++drawing_.region_line;
  if (justify == 0) {
    pc::outtextxy(0, y, text);
    return;
  }

  // Full justification: the characters after the leading spaces are spread
  // so that the last one ends at the window's right edge.
  char line[kRipCommandSize];
  size_t length = std::strlen(text);
  if (length >= sizeof line) length = sizeof line - 1;
  std::memcpy(line, text, length);
  while (length > 0 && line[length - 1] == ' ') --length;
  line[length] = '\0';
  if (length == 0) return;

  size_t lead = 0;
  while (line[lead] == ' ') ++lead;
  int prefix_width = 0;
  if (lead > 0) {
    char prefix[kRipCommandSize];
    std::memcpy(prefix, line, lead);
    prefix[lead] = '\0';
    pc::outtextxy(0, y, prefix);
    prefix_width = pc::textwidth(prefix);
  }
  int room = (drawing_.gw_right - drawing_.gw_left + 1) - prefix_width;
  if (room == 0) return;

  const char* chars = line + lead;
  int n = static_cast<int>(length - lead);
  int widths[kRipCommandSize];
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    char one[2] = {chars[i], '\0'};
    widths[i] = pc::textwidth(one);
    sum += widths[i];
  }
  // The extra pixels go one at a time to every character but the last,
  // from the left. A single character has no gap to widen and is drawn as
  // it is.
  while (n > 1 && sum < room)
    for (int i = 0; i < n - 1 && sum < room; ++i) {
      ++widths[i];
      ++sum;
    }
  int x = prefix_width;
  for (int i = 0; i < n; ++i) {
    char one[2] = {chars[i], '\0'};
    pc::outtextxy(x, y, one);
    x += widths[i];
  }
}

void RIPEMULATORCLASS::RIP_END_TEXT(const char*) {
  drawing_.gw_left = drawing_.saved_gw[0];
  drawing_.gw_top = drawing_.saved_gw[1];
  drawing_.gw_right = drawing_.saved_gw[2];
  drawing_.gw_bottom = drawing_.saved_gw[3];
  drawing_.saved_pos_x = drawing_.saved_region_x;
  drawing_.saved_pos_y = drawing_.saved_region_y;
  UseGraphicsViewport();
  pc::moveto(drawing_.saved_pos_x, drawing_.saved_pos_y);
}
