// RIP text in the graphics library's fonts, drawn in the graphics window
// with the drawing colour: RIP_FONT_STYLE, RIP_TEXT, RIP_TEXT_XY and the
// text regions.
#include <cstring>

#include "pc/graphics.h"
#include "rip/rip.h"

void RIPEMULATORCLASS::RIP_FONT_STYLE(const char* p) {
  font = MegaNum(p, 0, 2);
  text_direction = MegaNum(p, 2, 2);
  char_size = MegaNum(p, 4, 2);
  pc::settextstyle(font, text_direction, char_size);
}

void RIPEMULATORCLASS::RIP_TEXT(const char* p) { pc::outtext(p); }

void RIPEMULATORCLASS::RIP_TEXT_XY(const char* p) { pc::outtextxy(MegaNum(p, 0, 2), MegaNum(p, 2, 2), p + 4); }

void RIPEMULATORCLASS::RIP_BEGIN_TEXT(const char* p) {
  int left = MegaNum(p, 0, 2), top = MegaNum(p, 2, 2), right = MegaNum(p, 4, 2), bottom = MegaNum(p, 6, 2);
  // A region with nothing on the screen leaves the text in the graphics
  // window, as a refused RIP_VIEWPORT does.
  if (!clip_to_screen(&left, &top, &right, &bottom)) {
    left = gw_left, top = gw_top, right = gw_right, bottom = gw_bottom;
  }
  saved_gw[0] = gw_left;
  saved_gw[1] = gw_top;
  saved_gw[2] = gw_right;
  saved_gw[3] = gw_bottom;
  saved_region_x = pc::getx();
  saved_region_y = pc::gety();
  region_line = 0;
  gw_left = left;
  gw_top = top;
  gw_right = right;
  gw_bottom = bottom;
  UseGraphicsViewport();
  saved_pos_x = pc::getx();
  saved_pos_y = pc::gety();
}

void RIPEMULATORCLASS::RIP_REGION_TEXT(const char* p) {
  int justify = MegaNum(p, 0, 1);
  const char* text = p + 1;
  int y = pc::textheight(text) * region_line;
  ++region_line;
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
  int room = (gw_right - gw_left + 1) - prefix_width;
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
  gw_left = saved_gw[0];
  gw_top = saved_gw[1];
  gw_right = saved_gw[2];
  gw_bottom = saved_gw[3];
  saved_pos_x = saved_region_x;
  saved_pos_y = saved_region_y;
  UseGraphicsViewport();
  pc::moveto(saved_pos_x, saved_pos_y);
}
