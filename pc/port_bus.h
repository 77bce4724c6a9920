// The port bus's inline part: what a port access and the interrupt flag
// cost when nothing is due. A driver reaches its UART six times for every
// byte it sends (modem status for the carrier, modem control read and
// written, modem status for CTS, line status, the data register) with the
// interrupt flag cleared and set around the last; those accesses are
// answered here, in the program's own code, from a few bytes each UART
// keeps current (`QuickUart`). Everything else goes out of line to the
// machine (pc/core.cpp, pc/uart.cpp), which alone writes what is here.
//
// A short way is no service point and counts nothing but its UART's run
// of polls: the machine is served at the full ways, and those come often
// enough on their own. A run of polls ends on the full way after so many
// accesses, and the data register takes its bytes only as far as the
// line opens its put area, a little at a time (see Line::set_put_area).
// While a service point is due at every access (the clock is virtual, a
// device is served at every access, an interrupt request waits), the
// machine keeps every short way shut.
//
// Program code includes pc/pc.h, not this.
#ifndef QUORBIT_PC_PORT_BUS_H
#define QUORBIT_PC_PORT_BUS_H

#include <cassert>
#include <cstdint>

#include "pc/hardware.h"

namespace pc {

// Room in a line's own output buffer, from `at` to `end`, that a byte for
// the caller may be stored in without a call (see Line::set_put_area).
struct PutArea {
  uint8_t* at = nullptr;
  uint8_t* end = nullptr;
  bool room() const { return at < end; }
};

namespace bus {

// A program that reads LSR or MSR this many times in a row, touching no
// other register of the UART in between, is waiting for the line (CTS,
// the transmitter, XON, a byte): it gives up the processor then, as the
// keyboard poll does, so that waits cost nothing and virtual time moves
// on in tests. A program that gets on writes the data register, or goes
// the full way to another register, before its next wait. On the short
// ways the modem control register counts as a poll too: a loop of
// nothing but status and modem control is waiting as well, and the count
// is what brings it to the full way and its service point.
constexpr int kPollsBeforeIdle = 64;

// Which accesses a UART answers on its short way, as of its last full
// access, service point or change of line. Each is what the full way
// would do when nothing waits to be received, no modem line has changed,
// the line has room, and the access has no effect but its answer (and
// the run of polls).
constexpr uint8_t kWayMcrRead = 1;   // and nothing at all without it
constexpr uint8_t kWayMsr = 2;       // no change of the modem lines to report
constexpr uint8_t kWayLsr = 4;       // nothing received, no error, receiver listening
constexpr uint8_t kWayThr = 8;       // the data register goes straight to the line
constexpr uint8_t kWayMcrWrite = 16; // the line has the register's modem control

// The part of a UART the bus reads and writes inline.
struct QuickUart {
  uint8_t ways = 0;
  uint8_t mcr = 0;  // the modem control register
  uint8_t msr = 0;  // the modem status register (no deltas while kWayMsr)
  // Polls left before a run of them gives up the processor; the short
  // way that finds none left takes the full way instead.
  int status_left = kPollsBeforeIdle;
  PutArea* put = &no_room;  // the line's; never null

  // The put area of no line: no room.
  static inline PutArea no_room;

  // Counts an access into the run of polls; false once the run is used
  // up, which sends the access the full way. Unsigned arithmetic keeps it
  // one decrement of memory and a test of the sign: signed, the compiler
  // tests the old value instead (a load, a test and a store).
  [[gnu::always_inline]] bool poll_left() {
    status_left = static_cast<int>(static_cast<unsigned>(status_left) - 1u);
    return status_left >= 0;
  }

  // A run of polls is counted here and ended on the full way, which
  // finds the count used up (see Uart::read_status).
  [[gnu::always_inline]] bool read(unsigned reg, uint8_t& value) {
    assert(reg <= 7 && put);
    switch (reg) {
      case uart::kMcr:
        if (!(ways & kWayMcrRead) || !poll_left()) return false;
        value = mcr;
        return true;
      case uart::kMsr:
        if (!(ways & kWayMsr) || !poll_left()) return false;
        value = msr;
        return true;
      case uart::kLsr:
        if (!(ways & kWayLsr) || !put->room() || !poll_left()) return false;
        value = uart::kLsrThre | uart::kLsrTemt;
        return true;
      default:
        return false;
    }
  }

  [[gnu::always_inline]] bool write(unsigned reg, uint8_t value) {
    assert(reg <= 7 && put);
    switch (reg) {
      case uart::kData:
        if (!(ways & kWayThr) || !put->room()) return false;
        status_left = kPollsBeforeIdle;
        *put->at++ = value;
        return true;
      case uart::kMcr:
        // A driver sets DTR, RTS and OUT2 again before every byte it
        // sends: the same value again changes nothing.
        if (!(ways & kWayMcrWrite) || (value & uart::kMcrAll) != mcr || !poll_left()) return false;
        return true;
      default:
        return false;
    }
  }
};

// The UARTs by the block of eight ports they answer, below 400h, the end
// of the ISA bus's decoded I/O space; a block without one has a
// QuickUart with no short way, so that the bus need not ask.
constexpr unsigned kDecodedPorts = 0x400;
extern QuickUart* g_quick_at_block[kDecodedPorts / 8];
extern QuickUart g_no_uart;

inline QuickUart* quick_uart_at(uint16_t port) {
  QuickUart* q = port < kDecodedPorts ? g_quick_at_block[port >> 3] : &g_no_uart;
  assert(q);
  return q;
}

// The interrupt flag (IF), and whether the PIC holds a request.
extern bool g_interrupts_on;
extern bool g_irq_requested;

// The full way. Cold: the compiler then keeps the short ways in a
// straight line and what only the full way needs out of it.
[[gnu::cold]] uint8_t inportb_full(uint16_t port);
[[gnu::cold]] void outportb_full(uint16_t port, uint8_t value);
// The short ways' bytes agree with the UART's state, and every way is
// shut while a service point is due at every access (for assert).
bool quick_agrees(const QuickUart* q);

}  // namespace bus

// Runs pending hardware interrupts now, if any can be delivered.
void deliver_interrupts();

inline uint8_t inportb(uint16_t port) {
  bus::QuickUart* q = bus::quick_uart_at(port);
  assert(bus::quick_agrees(q));
  uint8_t value;
  if (q->read(port & 7u, value)) return value;
  return bus::inportb_full(port);
}

inline void outportb(uint16_t port, uint8_t value) {
  bus::QuickUart* q = bus::quick_uart_at(port);
  assert(bus::quick_agrees(q));
  if (q->write(port & 7u, value)) return;
  bus::outportb_full(port, value);
}

inline void disable() { bus::g_interrupts_on = false; }

inline void enable() {
  bus::g_interrupts_on = true;
  if (bus::g_irq_requested) deliver_interrupts();
}

inline bool interrupts_enabled() { return bus::g_interrupts_on; }

}  // namespace pc

#endif  // QUORBIT_PC_PORT_BUS_H
