// A small program on the virtual PC for trying the sysop's terminal by
// hand or from a script: it writes cells into video memory and shows the
// key code of every key read through the BIOS.
//   Alt+X   end (the last key code is printed on standard output)
//   Alt+D   drop to the command shell
//   F2      hide / show the cursor
//   F3      graphics mode on / off (the terminal shows a notice)
// With a file name as argument, that file is created once the demo waits
// for its first key, so a script knows the screen is due.
#include <cstdio>
#include <cstring>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

void put(int row, int column, uint8_t ch, uint8_t attr) {
  uint16_t off = static_cast<uint16_t>((row * 80 + column) * 2);
  pc::pokeb(0xB800, off, ch);
  pc::pokeb(0xB800, off + 1, attr);
}

void text(int row, int column, const char* s, uint8_t attr) {
  for (; *s && column < 80; ++s, ++column) put(row, column, static_cast<uint8_t>(*s), attr);
}

void set_cursor(int row, int column) {
  pc::REGS r{};
  r.h.ah = 0x02;
  r.h.dh = static_cast<uint8_t>(row);
  r.h.dl = static_cast<uint8_t>(column);
  pc::int86(0x10, &r, &r);
}

void cursor_shape(uint16_t cx) {
  pc::REGS r{};
  r.h.ah = 0x01;
  r.x.cx = cx;
  pc::int86(0x10, &r, &r);
}

int read_key() {
  pc::REGS r{};
  r.h.ah = 0x00;
  pc::int86(0x16, &r, &r);
  return r.h.al ? r.h.al : 256 + r.h.ah;
}

void draw() {
  // A double-line box with the title.
  put(0, 0, 0xC9, 0x1E);
  for (int c = 1; c < 79; ++c) put(0, c, 0xCD, 0x1E);
  put(0, 79, 0xBB, 0x1E);
  put(1, 0, 0xBA, 0x1E);
  for (int c = 1; c < 79; ++c) put(1, c, ' ', 0x1E);
  text(1, 2, "Quorbit virtual PC - terminal test", 0x1F);
  put(1, 79, 0xBA, 0x1E);
  put(2, 0, 0xC8, 0x1E);
  for (int c = 1; c < 79; ++c) put(2, c, 0xCD, 0x1E);
  put(2, 79, 0xBC, 0x1E);
  // All 256 characters, 32 a row.
  for (int ch = 0; ch < 256; ++ch) put(4 + ch / 32, 4 + (ch % 32) * 2, static_cast<uint8_t>(ch), 0x0E);
  // The 16 foreground colours on black, and on each of the 8 backgrounds.
  for (int f = 0; f < 16; ++f) {
    put(13, 4 + f * 3, 0xDB, static_cast<uint8_t>(f));
    put(13, 5 + f * 3, 0xDB, static_cast<uint8_t>(f));
  }
  for (int b = 0; b < 8; ++b) text(14, 4 + b * 6, " Ab  ", static_cast<uint8_t>(b << 4 | (7 - b) | 8));
  // Shades, and a blinking cell (attribute bit 7).
  const uint8_t shades[] = {0xB0, 0xB1, 0xB2, 0xDB};
  for (int i = 0; i < 4; ++i) put(16, 4 + i, shades[i], 0x0A);
  text(16, 10, "blink", 0x8C);
  text(18, 2, "Alt+X ends, Alt+D shell, F2 cursor, F3 graphics. Key code:", 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  pc::REGS r{};
  r.x.ax = 0x0003;
  pc::int86(0x10, &r, &r);
  draw();
  set_cursor(22, 0);
  pc::printf("tty_demo: printed at start\n");
  if (argc > 1)
    if (FILE* ready = pc::fopen(argv[1], "w")) std::fclose(ready);
  bool hidden = false;
  int key = 0;
  for (;;) {
    set_cursor(18, 62);
    key = read_key();
    char line[32];
    std::snprintf(line, sizeof line, "%-6d", key);
    text(18, 62, line, 0x0F);
    if (key == 256 + 0x2D) break;  // Alt+X
    if (key == 256 + 0x20) {       // Alt+D
      int status = pc::spawn_shell();
      std::snprintf(line, sizeof line, "shell: %-6d", status);
      text(20, 2, line, 0x07);
    } else if (key == 256 + 0x3C) {  // F2
      hidden = !hidden;
      cursor_shape(hidden ? 0x2000 : 0x0607);
    } else if (key == 256 + 0x3D) {  // F3
      pc::set_graphics_active(!pc::graphics_active());
    }
  }
  pc::printf("tty_demo: last key %d\n", key);
  pc::exit(0);
}
