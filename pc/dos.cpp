// Software interrupt dispatch, the DOS functions the programs call through
// INT 21h, and the multitasker services (DESQview on INT 15h, Windows on
// INT 2Fh, the OS/2 idle sequence), which answer as PC_MULTITASKER says
// and give the processor up through idle().
#include "pc/core_internal.h"

namespace pc {

void int86(int intno, REGS* in, REGS* out) {
  boot_once();
  REGS r = *in;
  intno &= 0xFF;
  if (InterruptHandler h = getvect(intno)) {
    // The program has hooked this vector itself.
    bool was_on = interrupts_enabled();
    disable();
    h();
    if (was_on) enable();
    *out = r;
    return;
  }
  r.x.cflag = 0;
  switch (intno) {
    case 0x10: int10(r); break;
    case 0x15: int15(r); break;
    case 0x16: int16(r); break;
    case 0x21: int21(r); break;
    case 0x2F: int2f(r); break;
    default: {
      if (SoftwareService s = software_service(intno)) s(r);
      break;
    }
  }
  *out = r;
}

void int21(REGS& r) {
  switch (r.h.ah) {
    case 0x2B:  // set date; DESQview's installation check rides on it
      if (r.x.cx == 0x4445 && r.x.dx == 0x5351 && r.h.al == 0x01 &&
          settings().multitasker == Multitasker::kDesqview) {
        r.x.ax = 0x0202;  // DESQview 2.02
      } else {
        r.h.al = 0xFF;    // invalid date: no DESQview
      }
      break;
    case 0x30:  // DOS version: OS/2's DOS boxes say 20.xx
      if (settings().multitasker == Multitasker::kOs2) {
        r.h.al = 20;
        r.h.ah = 30;
      } else {
        r.h.al = 6;
        r.h.ah = 22;
      }
      r.x.bx = 0;
      r.x.cx = 0;
      break;
    default:
      r.x.cflag = 1;
      r.x.ax = 1;  // invalid function
      break;
  }
}

void int2f(REGS& r) {
  if (r.x.ax == 0x1600) {
    // Windows enhanced-mode installation check: major version in AL.
    r.h.al = settings().multitasker == Multitasker::kWindows ? 3 : 0;
    r.h.ah = settings().multitasker == Multitasker::kWindows ? 10 : 0;
  } else if (r.x.ax == 0x1680) {
    if (settings().multitasker == Multitasker::kWindows ||
        settings().multitasker == Multitasker::kOs2) {
      idle();
      r.h.al = 0;  // time slice released
    }
  }
}

void set_title(const char* title) {
  boot_once();
  char kept[80] = "";
  if (title) {
    size_t n = 0;
    for (; n < sizeof kept - 1 && title[n]; ++n) kept[n] = title[n];
    kept[n] = '\0';
  }
  if (Display* d = display()) d->set_title(kept);
}

void int15(REGS& r) {
  if (settings().multitasker != Multitasker::kDesqview) return;
  if (r.x.ax == 0x1000) idle();  // DESQview: give up the processor
  // 101Ah and 1025h switch to and from DESQview's stack: nothing to do.
}

void os2_idle() {
  boot_once();
  enable();
  idle();
}

}  // namespace pc
