// Which multitasking host runs the door, and the host's own call to give
// back the rest of a time slice.
#include "console/multitasker.h"

#include "pc/pc.h"

namespace {

int g_host = MULTITASKER_NONE;

pc::REGS call(int intno, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  pc::REGS r{};
  r.x.ax = ax;
  r.x.cx = cx;
  r.x.dx = dx;
  pc::int86(intno, &r, &r);
  return r;
}

bool desqview_present() {
  // Set Date with the letters D E S Q: an invalid date (AL = FFh) unless
  // DESQview takes it as its installation check.
  return call(0x21, 0x2B01, 0x4445, 0x5351).h.al != 0xFF;
}

bool windows_enhanced_present() {
  uint8_t al = call(0x2F, 0x1600).h.al;
  return al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF && al >= 3;
}

// OS/2's DOS boxes report DOS version 20.xx: 20.00-20.09 is OS/2 2.0,
// 20.10 and above 2.1 or later.
int os2_host() {
  pc::REGS r = call(0x21, 0x3000);
  if (r.h.al < 20) return MULTITASKER_NONE;
  return r.h.ah < 10 ? MULTITASKER_OS2_20 : MULTITASKER_OS2_21;
}

}  // namespace

int detect_multitasker() {
  if (desqview_present())
    g_host = MULTITASKER_DESQVIEW;
  else if (windows_enhanced_present())
    g_host = MULTITASKER_WINDOWS;
  else
    g_host = os2_host();
  return g_host;
}

void timeslice() {
  switch (g_host) {
    case MULTITASKER_DESQVIEW:
      call(0x15, 0x101A);  // onto DESQview's stack
      call(0x15, 0x1000);  // give up the processor
      call(0x15, 0x1025);  // back from DESQview's stack
      break;
    case MULTITASKER_WINDOWS:
    case MULTITASKER_OS2_20:
      call(0x2F, 0x1680);
      break;
    case MULTITASKER_OS2_21:
      // DX = 0, AX = 1, STI, HLT and the bytes 35h CAh: the machine's
      // os2_idle() is that sequence.
      pc::enable();
      pc::os2_idle();
      break;
    default:
      break;
  }
}
