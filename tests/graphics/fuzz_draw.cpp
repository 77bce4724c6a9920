// Drives the graphics library with arbitrary calls and values, the way a
// hostile RIP stream can: nothing may crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  // Joins two bytes low byte first and sign-extends, so FE FF gives -2. With fewer than two bytes
  // left it returns 0 and consumes nothing, leaving an odd last byte to serve as the next opcode.
  int arg() {
    if (n < 2) return 0;
    int v = static_cast<int16_t>(p[0] | (p[1] << 8));
    p += 2;
    n -= 2;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  // The machine is reset once per process, while initgraph and closegraph run for each input.
  if (!ready) {
    pc::testing::reset_machine();
    ready = true;
  }
  int d = pc::EGA, m = pc::EGAHI;
  pc::initgraph(&d, &m, "");
  Reader r{data, size};
  std::vector<uint8_t> image;
  for (int steps = 0; r.n > 0 && steps < 64; ++steps) {
    uint8_t op = *r.p++;
    --r.n;
    // Separate declarators are evaluated left to right, so the byte order is fixed. All six are
    // read whatever the opcode, making a full step 13 bytes.
    int a = r.arg(), b = r.arg(), c = r.arg(), e = r.arg(), f = r.arg(), h = r.arg();
    switch (op % 23) {
      case 0: pc::setviewport(a, b, c, e, f & 1); break;
      case 1: pc::line(a, b, c, e); break;
      case 2: pc::rectangle(a, b, c, e); break;
      case 3: pc::bar(a, b, c, e); break;
      case 4: pc::circle(a, b, c); break;
      case 5: pc::arc(a, b, c, e, f); break;
      case 6: pc::ellipse(a, b, c, e, f, h); break;
      // The mask turns any value, negative ones too, into a radius of 0 to 1023: -1 becomes 1023.
      case 7: pc::fillellipse(a, b, c & 0x3FF, e & 0x3FF); break;
      case 8: pc::pieslice(a, b, c, e, f & 0x3FF); break;
      case 9: pc::sector(a, b, c, e, f & 0x3FF, h & 0x3FF); break;
      case 10: {
        int pts[8] = {a, b, c, e, f, h, a ^ h, b ^ f};
        pc::fillpoly(4, pts);
        pc::drawpoly(4, pts);
        break;
      }
      case 11: pc::floodfill(a, b, c); break;
      case 12: pc::setlinestyle(a & 7, static_cast<unsigned>(b), c & 3); break;
      case 13: pc::setfillstyle(a & 15, b); break;
      case 14: pc::setcolor(a); break;
      case 15: pc::settextstyle(a & 15, b & 1, c & 15); break;
      case 16: pc::settextjustify(a & 3, b & 3); break;
      case 17: {
        char text[9] = {};
        // At most eight of the nine zeroed bytes are filled, so the text stays terminated.
        for (int i = 0; i < 8 && r.n > 0; ++i, --r.n) text[i] = static_cast<char>(*r.p++);
        pc::outtextxy(a, b, text);
        pc::outtext(text);
        break;
      }
      case 18: {
        unsigned n = pc::imagesize(a, b, c, e);
        // imagesize returns 0xFFFF for a rectangle it refuses; the previous image is then kept.
        if (n == 0xFFFF) break;
        image.assign(n, 0);
        pc::getimage(a, b, c, e, image.data());
        break;
      }
      case 19:
        // The image lasts from step to step and is empty until a case 18 succeeds, so its header
        // is checked against the buffer first.
        if (pc::image_fits(image.data(), image.size())) pc::putimage(a, b, image.data(), c & 7);
        break;
      case 20: pc::setpalette(a, b); break;
      case 21: pc::clearviewport(); break;
      case 22: pc::moveto(a, b); pc::lineto(c, e); pc::lineto(f, h); break;
    }
  }
  pc::closegraph();
  return 0;
}
