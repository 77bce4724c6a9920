// The serial port driver. Two paths, chosen by OxFOSSIL for the whole run:
// calls of the FOSSIL driver on INT 14h, or the driver's own work on an
// 8250/16550 UART: an interrupt handler filling a 1024-byte ring, and
// polled transmission with RTS/CTS and XON/XOFF flow control. A character
// that cannot go out at once waits in a loop that hands every pass to the
// door's wait handler, so a caller who holds the line never holds the door.
#include "serial/serial.h"

#include <cassert>

#include "door/session.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

using namespace pc::uart;
namespace pic = pc::pic;
using serial_detail::driver;
using serial_detail::kMcrOpen;
using serial_detail::kRingSize;
using serial_detail::port;
using serial_detail::transmit_state;

pc::REGS fossil(uint8_t ah, uint8_t al = 0, int port_number = OxSerialPort) {
  pc::REGS r{};
  r.h.ah = ah;
  r.h.al = al;
  r.x.dx = static_cast<uint16_t>(port_number - 1);
  pc::int86(0x14, &r, &r);
  return r;
}

uint16_t next(uint16_t index) {
  assert(index < kRingSize);
  return static_cast<uint16_t>((index + 1) % kRingSize);
}

void handler() {
  uint8_t iir = pc::inportb(port(kIir));
  if ((iir & kIirCauseMask) == kIirRxData) {
    do {
      if (next(driver.eibuff) == driver.sibuff) {
        // Ring full: leave the rest in the UART (and the host) until the
        // door has read some; stop the receive interrupt meanwhile.
        driver.rx_held = 1;
        pc::outportb(port(kIer), 0x00);
        break;
      }
      uint8_t c = pc::inportb(port(kData));
      // Flow control is taken out and the FIFO read on: a caller who
      // sends nothing else must not cost the door an interrupt a byte.
      if (driver.tx_xon && c == kXoff) {
        driver.tx_xonoff = 1;
        continue;
      }
      if (driver.tx_xon && c == kXon) {
        driver.tx_xonoff = 0;
        continue;
      }
      driver.tx_xonoff = 0;
      driver.inbuff[driver.eibuff] = c;
      driver.eibuff = next(driver.eibuff);
    } while (pc::inportb(port(kLsr)) & kLsrDr);
  }
  if (driver.ATIRQ) pc::outportb(pic::kSlaveCommand, pic::kEoi);
  pc::outportb(pic::kMasterCommand, pic::kEoi);
}

bool keep_waiting(bool first_pass) { return !driver.wait_handler || driver.wait_handler(first_pass ? 1 : 0) != 0; }

}  // namespace

namespace serial_detail {

DriverState driver;

// FOSSIL's transmit without wait, tried until it takes the character; the
// driver's own transmit with wait would hold the door for as long as the
// caller holds the line.
void fossil_putch(uint8_t ch) {
  for (bool first = true;; first = false) {
    if (fossil(0x0B, ch).x.ax == 1) return;
    if (!fossil_carrier()) return;  // nobody to send to
    if (!keep_waiting(first)) return;
  }
}

int fossil_carrier() { return (fossil(0x03).h.al & kMsrDcd) ? 1 : 0; }

int wait_to_transmit() {
  for (bool first = true;; first = false) {
    if (!keep_waiting(first)) return -1;
    if (int state = transmit_state()) return state;
  }
}

}  // namespace serial_detail

int OxDetectFOSSIL() {
  uint16_t off = pc::peek(0x0000, 0x14 * 4);
  uint16_t seg = pc::peek(0x0000, 0x14 * 4 + 2);
  OxFOSSIL = pc::peek(seg, static_cast<uint16_t>(off + 6)) == 0x1954 ? 1 : 0;
  return OxFOSSIL;
}

void OxCommOpen(int portnum) {
  if (driver.port_open || portnum < 1 || portnum > 4) return;
  if (OxFOSSIL) {
    pc::REGS r{};
    r.h.ah = 0x04;
    r.x.bx = 0;
    r.x.dx = static_cast<uint16_t>(portnum - 1);
    pc::int86(0x14, &r, &r);
    fossil(0x0F, 0x03, portnum);
    driver.port_open = 1;
    return;
  }
  driver.ATIRQ = OxNonStandardIRQ > 7 ? 1 : 0;
  driver.pic_address = driver.ATIRQ ? pic::kSlaveCommand : pic::kMasterCommand;
  driver.base = static_cast<int16_t>(kComBase[portnum - 1]);
  int line = kComIrq[portnum - 1];
  if (OxNonStandardIRQ >= 1 && OxNonStandardIRQ <= 15) line = OxNonStandardIRQ;
  driver.irq = static_cast<int16_t>(pic::vector_of_line(line));
  driver.pic_mask = static_cast<int16_t>(1 << (line % 8));

  pc::inportb(port(kData));
  pc::inportb(port(kIir));

  pc::disable();
  driver.oldvect = pc::getvect(driver.irq);
  pc::setvect(driver.irq, handler);
  driver.eibuff = 0;
  driver.sibuff = 0;
  driver.rx_held = 0;
  driver.tx_xonoff = 0;
  pc::outportb(port(kMcr), pc::inportb(port(kMcr)) | kMcrOpen);
  pc::outportb(port(kIer), kIerRx);
  uint16_t mask_port = static_cast<uint16_t>(driver.pic_address + 1);
  pc::outportb(mask_port, pc::inportb(mask_port) & ~driver.pic_mask);
  pc::enable();

  OxCommSetFIFO(14);
  driver.port_open = 1;
}

void OxCommClose() {
  if (!driver.port_open) return;
  if (OxFOSSIL) {
    driver.port_open = 0;
    fossil(0x05);
    return;
  }
  driver.port_open = 0;
  OxCommSetFIFO(0);
  pc::disable();
  uint16_t mask_port = static_cast<uint16_t>(driver.pic_address + 1);
  pc::outportb(mask_port, pc::inportb(mask_port) | driver.pic_mask);
  pc::outportb(port(kIer), 0x00);
  pc::outportb(port(kMcr), pc::inportb(port(kMcr)) & ~kMcrOut2);
  pc::setvect(driver.irq, driver.oldvect);
  pc::enable();
  pc::outportb(port(kMcr), pc::inportb(port(kMcr)) & ~kMcrRts);
}

void OxCommSetBaudRate(int32_t rate) {
  if (rate == 0) return;
  if (OxFOSSIL) {
    static constexpr struct {
      int32_t rate;
      uint8_t code;
    } kCodes[] = {{300, 0x43},  {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
                  {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}};
    for (const auto& c : kCodes)
      if (c.rate == rate) fossil(0x00, c.code);
    return;
  }
  // A divisor must fit in 16 bits and not be 0: 2 to 115200 bps.
  if (driver.base == 0 || rate < 2 || rate > kDivisorBase) return;
  uint16_t divisor = static_cast<uint16_t>(kDivisorBase / rate);
  pc::disable();
  uint8_t lcr = pc::inportb(port(kLcr));
  pc::outportb(port(kLcr), lcr | kLcrDlab);
  pc::outportb(port(kData), divisor & 0xFF);
  pc::outportb(port(kIer), divisor >> 8);
  pc::outportb(port(kLcr), lcr);
  pc::enable();
}

void OxCommSetDataFormat(int databits, int parity, int stopbits) {
  if (OxFOSSIL || driver.base == 0) return;
  if (databits < 5 || databits > 8 || parity < 0 || parity > 2 || stopbits < 1 || stopbits > 2)
    return;
  uint8_t lcr = static_cast<uint8_t>(databits - 5);
  if (stopbits == 2) lcr |= kLcrTwoStopBits;
  if (parity == 1) lcr |= kLcrParity | kLcrEvenParity;
  if (parity == 2) lcr |= kLcrParity;
  pc::disable();
  pc::outportb(port(kLcr), lcr);
  pc::enable();
}

void OxCommSetPort(int32_t rate, int databits, int parity, int stopbits) {
  if (!driver.port_open) return;
  OxCommSetBaudRate(rate);
  OxCommSetDataFormat(databits, parity, stopbits);
}

void OxCommSetFIFO(int trigger) {
  if (OxFOSSIL || driver.base == 0) return;
  uint8_t fcr = 0x00;
  switch (trigger) {
    case 1: fcr = kFcrEnable | kFcrTrigger1; break;
    case 4: fcr = kFcrEnable | kFcrTrigger4; break;
    case 8: fcr = kFcrEnable | kFcrTrigger8; break;
    case 14: fcr = kFcrEnable | kFcrTrigger14; break;
    default: break;
  }
  pc::outportb(port(kIir), fcr);
}

void OxCommPuts(const char* s) {
  while (*s) OxCommPutch(static_cast<unsigned char>(*s++));
}

int OxCommGetch() {
  if (!remote_session()) return -1;
  if (OxFOSSIL) {
    // The driver waits for a byte; bit 7 of AH says none came (the carrier
    // went, or a time-out).
    pc::REGS r = fossil(0x02);
    return (r.h.ah & 0x80) ? -1 : r.h.al;
  }
  return OxCommGetch8250();
}

int OxCommKeyPressed() {
  if (!remote_session()) return 0;
  if (OxFOSSIL) return fossil(0x03).h.ah & kLsrDr;
  return driver.eibuff != driver.sibuff ? 1 : 0;
}

void OxCommSetDTR(int on) {
  if (!remote_session()) return;
  if (OxFOSSIL) {
    fossil(0x06, on ? 1 : 0);
    return;
  }
  if (driver.base == 0) return;
  uint8_t mcr = pc::inportb(port(kMcr));
  pc::outportb(port(kMcr), on ? (mcr | kMcrDtr) : (mcr & ~kMcrDtr));
}

void OxCommModemString(const char* s) {
  if (!remote_session()) return;
  for (; *s; ++s) {
    if (*s == '~') {
      pc::delay(500);
      continue;
    }
    if (*s == '^') {
      if (s[1]) {
        OxCommPutch(static_cast<unsigned char>(s[1]) - 64);
        ++s;
      }
      pc::delay(50);
      continue;
    }
    OxCommPutch(static_cast<unsigned char>(*s));
    pc::delay(50);
  }
}

void OxCommPurgeOutput() {
  if (!remote_session() || !driver.port_open) return;
  if (OxFOSSIL) {
    fossil(0x09);
    return;
  }
  // The FIFO stays on at the trigger OxCommOpen set.
  pc::outportb(port(kIir), kFcrEnable | kFcrClearTx | kFcrTrigger14);
}

int OxCommGetch8250() {
  assert(driver.eibuff < kRingSize && driver.sibuff < kRingSize);
  if (driver.sibuff == driver.eibuff) return -1;
  int c = driver.inbuff[driver.sibuff];
  driver.sibuff = next(driver.sibuff);
  if (driver.rx_held) {
    // The handler stopped the receive interrupt when it held bytes back.
    assert(!(pc::inportb(port(kIer)) & kIerRx));
    pc::disable();
    driver.rx_held = 0;
    pc::outportb(port(kIer), kIerRx);
    pc::enable();
  }
  return c;
}

void OxCommSetWaitHandler(OxCommWaitHandler handler) { driver.wait_handler = handler; }
