// BIOS video (INT 10h) and keyboard (INT 16h) services. Video state lives
// in the BIOS data area at 0040:0000 as on a PC; the text screen is the
// 4000 bytes at B800:0000.
#include <cstring>
#include <deque>

#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/state.h"

namespace pc {

namespace {


// Empty keyboard polls in a row after which the poll itself gives up the
// processor, so that a program that polls without a multitasker call
// does not spin a core.
constexpr int kEmptyPollsBeforeIdle = 64;

uint8_t* bda(uint16_t off) { return mk_fp(kBdaSegment, off); }

uint16_t text_segment() { return bda(kBdaMode)[0] == 7 ? 0xB000 : 0xB800; }

void clear_text_screen() {
  uint8_t* p = mk_fp(text_segment(), 0);
  for (int i = 0; i < kTextCells; ++i) {
    p[i * 2] = ' ';
    p[i * 2 + 1] = 0x07;
  }
}

void set_mode(uint8_t mode) {
  bda(kBdaMode)[0] = mode & 0x7F;
  bda(kBdaColumns)[0] = (mode == 0 || mode == 1) ? 40 : 80;
  bda(kBdaColumns)[1] = 0;
  bda(kBdaRows)[0] = 24;
  bda(kBdaPage)[0] = 0;
  std::memset(bda(kBdaCursorColumn), 0, 16);  // all eight pages
  bda(kBdaCursorShape)[0] = 7;
  bda(kBdaCursorShape)[1] = 6;
  bda(kBdaModeControl)[0] = 0x29;
  bool text = mode <= 3 || mode == 7;
  if (text && !(mode & 0x80)) clear_text_screen();
}

// The scan code a BIOS gives with an ASCII key, for programs that look
// at AH: only what a US keyboard gives for common keys matters here.
uint8_t scan_for_ascii(int ch) {
  if (ch == 13) return 0x1C;
  if (ch == 27) return 0x01;
  if (ch == 8) return 0x0E;
  if (ch == 9) return 0x0F;
  if (ch == ' ') return 0x39;
  return 0;
}

}  // namespace

void reset_bios() {
  bda(0x10)[0] = 0x63;  // equipment: 80x25 colour, two diskettes
  bda(0x13)[0] = 0x80;  // 640 KB
  bda(0x13)[1] = 0x02;
  set_mode(3);
}

uint8_t video_mode() { return bda(kBdaMode)[0]; }
int cursor_row() { return bda(kBdaCursorRow)[0]; }
int cursor_column() { return bda(kBdaCursorColumn)[0]; }
bool cursor_visible() { return bda(kBdaCursorShape)[1] < 0x20; }
const uint8_t* text_memory() { return mk_fp(text_segment(), 0); }
void set_graphics_active(bool on) { machine.bios.graphics = on; }
bool graphics_active() { return machine.bios.graphics; }

void push_key(int code) {
  if (code <= 0) return;
  if (code < 256)
    machine.bios.keys.push_back(static_cast<uint16_t>((scan_for_ascii(code) << 8) | code));
  else
    machine.bios.keys.push_back(static_cast<uint16_t>(((code - 256) & 0xFF) << 8));
}

bool key_waiting() { return !machine.bios.keys.empty(); }

bool keyboard_present() {
  boot_once();
  if (!machine.bios.keys.empty()) return true;
  if (Display* d = display(); d && d->has_keyboard()) return true;
  return test_machine_running() && next_event_ms() >= 0;
}

void int10(REGS& r) {
  switch (r.h.ah) {
    case 0x00:  // set mode
      set_mode(r.h.al);
      break;
    case 0x01:  // cursor shape
      bda(kBdaCursorShape)[0] = r.h.cl;
      bda(kBdaCursorShape)[1] = r.h.ch;
      break;
    case 0x02:  // set cursor position (page 0 only is shown)
      if (r.h.bh == 0) {
        bda(kBdaCursorColumn)[0] = r.h.dl;
        bda(kBdaCursorRow)[0] = r.h.dh;
      }
      break;
    case 0x03:  // read cursor position and shape
      r.h.dl = bda(kBdaCursorColumn)[0];
      r.h.dh = bda(kBdaCursorRow)[0];
      r.h.cl = bda(kBdaCursorShape)[0];
      r.h.ch = bda(kBdaCursorShape)[1];
      break;
    case 0x05:  // select page
      bda(kBdaPage)[0] = r.h.al;
      break;
    case 0x0F:  // get mode
      r.h.al = bda(kBdaMode)[0];
      r.h.ah = bda(kBdaColumns)[0];
      r.h.bh = bda(kBdaPage)[0];
      break;
    case 0x12:  // EGA information
      if (r.h.bl == 0x10) {
        r.h.bh = 0;     // colour
        r.h.bl = 3;     // 256 KB
        r.x.cx = 0x0009;
      }
      break;
    default:
      break;
  }
}

void int16(REGS& r) {
  switch (r.h.ah) {
    case 0x00:
    case 0x10:
      while (machine.bios.keys.empty()) idle();
      r.x.ax = machine.bios.keys.front();
      machine.bios.keys.pop_front();
      machine.bios.empty_polls.reset();
      break;
    case 0x01:
    case 0x11:
      input_poll_point();
      if (machine.bios.keys.empty()) {
        r.x.flags |= 0x40;  // ZF: no key
        r.x.ax = 0;
        machine.bios.empty_polls.add();
        if (machine.bios.empty_polls.reached(kEmptyPollsBeforeIdle)) {
          machine.bios.empty_polls.reset();
          poll_idle(false);
        }
      } else {
        r.x.flags &= ~0x40;
        r.x.ax = machine.bios.keys.front();
        machine.bios.empty_polls.reset();
      }
      break;
    case 0x02:  // shift flags
      r.h.al = 0;
      break;
    case 0x05:  // store a key: CH scan code, CL character
      machine.bios.keys.push_back(r.x.cx);
      r.h.al = 0;
      break;
    default:
      break;
  }
}

}  // namespace pc
