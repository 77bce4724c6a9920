// A FOSSIL serial driver on INT 14h, loaded when the machine's settings
// say so, over the same lines as the UARTs. While a port is initialised
// the driver owns its line; it keeps a receive buffer of its own and, when
// asked to, honours XON/XOFF from the caller and CTS on transmit.
#include <cassert>
#include <deque>

#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/line.h"
#include "pc/state.h"

namespace pc {

namespace {

// Where vector 14h points: the driver's entry, with the FOSSIL signature
// 1954h six bytes on and the highest function number after it.
constexpr uint16_t kFossilSegment = 0xD000;
constexpr uint16_t kFossilOffset = 0x0100;
constexpr uint8_t kHighestFunction = 0x0F;
constexpr size_t kReceiveBuffer = 1024;
constexpr uint8_t kXon = 0x11, kXoff = 0x13;

// A program that calls transmit-without-wait this many times in a row and
// is refused each time is waiting for the line: the driver gives up the
// processor then, as the UART model does for a polled wait.
constexpr int kRefusalsBeforeIdle = 64;

void pull(FossilPort& p, Line* line) {
  if (!line) return;
  if (p.rx.empty() && line->available() == 0 && p.drained) {
    // Everything has been read: worth one look at the host.
    p.drained = false;
    line->look();
  }
  while (p.rx.size() < kReceiveBuffer && line->available() > 0) {
    uint8_t b = line->take();
    if (p.xon_flow && b == kXoff) {
      p.held = true;
    } else if (p.xon_flow && b == kXon) {
      p.held = false;
    } else {
      // Any other byte from the caller ends a hold too, as the door's own
      // UART driver has it: a hold can then never outlast a full buffer
      // that hides the XON behind it.
      p.held = false;
      p.rx.push_back(b);
      note_wakeup();
    }
  }
  assert(p.rx.size() <= kReceiveBuffer);
}

bool carrier(Line* line) { return line && line->carrier(); }

// AH line status, AL modem status, as function 03h reports them.
uint16_t status(FossilPort& p, Line* line) {
  uint8_t ah = 0, al = uart::kMsrDdcd;  // AL bit 3 is always set
  if (!p.rx.empty()) ah |= uart::kLsrDr;
  if (!line || line->can_send()) ah |= uart::kLsrThre | uart::kLsrTemt;
  if (line) {
    if (line->cts()) al |= uart::kMsrCts;
    if (line->dsr()) al |= uart::kMsrDsr;
    if (line->ri()) al |= uart::kMsrRi;
    if (line->carrier()) al |= uart::kMsrDcd;
  }
  return static_cast<uint16_t>(ah << 8 | al);
}

// Speed and format of function 00h: AL bits 7-5 speed, 4-3 parity,
// 2 stop bits, 1-0 word length.
void set_line(Line* line, uint8_t al) {
  static constexpr uint16_t kDivisors[8] = {6, 3, 384, 192, 96, 48, 24, 12};
  uint8_t lcr = al & (uart::kLcrWordLength | uart::kLcrTwoStopBits);
  switch ((al >> 3) & 3) {
    case 1: lcr |= uart::kLcrParity; break;  // odd
    case 3: lcr |= uart::kLcrParity | uart::kLcrEvenParity; break;
    default: break;
  }
  if (line) line->set_format(kDivisors[al >> 5], lcr);
}

void transmit(FossilPort& p, Line* line, uint8_t ch) {
  for (;;) {
    pull(p, line);
    if (!carrier(line)) return;  // nobody to send to: the byte is dropped
    bool blocked = p.held || (p.cts_flow && !line->cts());
    if (!blocked && line->can_send()) break;
    if (blocked) wait_for_line();
    else line->wait_send();
  }
  line->send(ch);
}

bool int14(REGS& r) {
  service_point(false);
  int index = r.x.dx;
  if (index > 3) {
    if (r.h.ah != 0x04) return false;
    r.x.ax = 0;  // no such port: no signature
    return true;
  }
  FossilPort& p = machine.fossil[index];
  Line* line = com_line(index);
  switch (r.h.ah) {
    case 0x00:
      set_line(line, r.h.al);
      r.x.ax = status(p, line);
      return true;
    case 0x01:
      transmit(p, line, r.h.al);
      r.x.ax = status(p, line);
      return true;
    case 0x02:
      for (;;) {
        pull(p, line);
        if (!p.rx.empty()) {
          r.x.ax = p.rx.front();
          p.rx.pop_front();
          note_byte_taken();
          if (p.rx.empty()) p.drained = true;
          return true;
        }
        if (!carrier(line)) {
          r.x.ax = 0x8000;  // timeout: no byte will come
          return true;
        }
        wait_for_line();
      }
    case 0x03:
      pull(p, line);
      r.x.ax = status(p, line);
      return true;
    case 0x04:
      p = FossilPort();
      p.active = true;
      p.dtr = p.rts = true;
      if (line) line->set_control(true, true);
      set_fossil_owner(index, true);
      r.x.ax = 0x1954;
      r.h.bl = kHighestFunction;
      r.h.bh = 5;  // revision 5
      return true;
    case 0x05:
      // DTR stays as it is, so the caller stays online.
      p.active = false;
      set_fossil_owner(index, false);
      return true;
    case 0x06:
      p.dtr = r.h.al != 0;
      if (line) line->set_control(p.dtr, p.rts);
      return true;
    case 0x09:
      if (line) line->discard_output();
      return true;
    case 0x0A:
      pull(p, line);
      p.rx.clear();
      return true;
    case 0x0B:
      pull(p, line);
      if (carrier(line) && !p.held && !(p.cts_flow && !line->cts()) && line->can_send()) {
        line->send(r.h.al);
        p.refusals.reset();
        r.x.ax = 1;
      } else {
        p.refusals.add();
        if (p.refusals.reached(kRefusalsBeforeIdle)) {
          p.refusals.reset();
          // A line that only lacks room is waited on until it has some;
          // one held by the caller (XOFF, CTS) until something comes.
          bool held = !carrier(line) || p.held || (p.cts_flow && !line->cts());
          if (held) wait_for_line();
          else line->wait_send();
        }
        r.x.ax = 0;
      }
      return true;
    case 0x0C:
      pull(p, line);
      r.x.ax = p.rx.empty() ? 0xFFFF : p.rx.front();
      return true;
    case 0x0F:
      p.xon_flow = r.h.al & 0x01;
      p.cts_flow = r.h.al & 0x02;
      if (!p.xon_flow) p.held = false;
      return true;
    default:
      return false;
  }
}

}  // namespace

void install_fossil() {
  for (FossilPort& p : machine.fossil) p = FossilPort();
  set_vector_address(0x14, kFossilSegment, kFossilOffset);
  uint8_t* entry = mk_fp(kFossilSegment, kFossilOffset);
  entry[0] = 0xCF;  // IRET: the code is never run, the signature is read
  entry[6] = 0x54;
  entry[7] = 0x19;
  entry[8] = kHighestFunction;
  set_software_service(0x14, int14);
}

void fossil_receive(int index) {
  if (index >= 0 && index <= 3 && machine.fossil[index].active) pull(machine.fossil[index], com_line(index));
}

}  // namespace pc
