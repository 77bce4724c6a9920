// The port bus's inline part: what a port access and the interrupt flag
// cost when nothing is due.
//
// Words of the fast path:
//   short way      a port access answered here, inline, from the bytes a
//                  UART keeps current (QuickUart), with no call.
//   full way       an access that goes out of line to the machine
//                  (inportb_full, outportb_full): the UART model itself.
//   service point  where the machine is served: devices look at the host
//                  when due, interrupts waiting are delivered, the screen
//                  is refreshed (service_point in pc/machine.h). Full ways,
//                  tick reads, keyboard polls and idle calls are service
//                  points; short ways never are.
//   gate           the word of a QuickUart that says both whether its
//                  short ways are open and how many polls are left in the
//                  run; kShut while they are shut.
//   run of polls   reads of LSR or MSR (or MCR) in a row with nothing else
//                  in between: a program waiting for the line.
//   put area       room in the line's output buffer that the data
//                  register's short way stores the caller's bytes in.
//
// A driver reaches its UART six times for every byte it sends (modem
// status for the carrier, modem control read and written, modem status
// for CTS, line status, the data register) with the interrupt flag
// cleared and set around the last; those accesses are answered here, in
// the program's own code, from a few bytes each UART keeps current
// (`QuickUart`). Everything else goes out of line to the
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

// The part of a UART the bus reads and writes inline.
struct QuickUart {
  // The value of `gate` while the short ways are shut. Far enough below
  // zero that the one count an access takes off it before it goes the
  // full way (which sets it again) leaves it plainly shut.
  static constexpr int kShut = -(1 << 30);

  // While the UART answers on its short ways, the polls left in the run
  // (which the full way counts on its own while they are shut), and
  // kShut while they are shut: one word says both, so that a short
  // access is one decrement of memory and a test of the sign. The ways
  // open all together, as of the UART's last full access, service point
  // or change of line, when each of them would do what the full way does
  // (see Uart::quick_open); the room in the line is asked of the put
  // area at each access.
  int gate = kShut;
  uint8_t mcr = 0;  // the modem control register
  uint8_t msr = 0;  // the modem status register (no deltas while open)
  // The line's put area, kept here rather than behind a pointer (see
  // Line::keep_put_area_in); without a line, no room.
  PutArea put;

  bool open() const { return gate > kShut / 2; }

  // Counts an access into the run of polls; false once the run is used
  // up, or while the ways are shut, which sends the access the full way.
  // Unsigned arithmetic keeps it one decrement of memory and a test of
  // the sign: signed, the compiler tests the old value instead (a load,
  // a test and a store).
  [[gnu::always_inline]] bool poll_left() {
    gate = static_cast<int>(static_cast<unsigned>(gate) - 1u);
    return gate >= 0;
  }

  // A run of polls is counted here and ended on the full way, which
  // finds the count used up (see Uart::read_status).
  [[gnu::always_inline]] bool read(unsigned reg, uint8_t& value) {
    assert(reg <= 7);
    switch (reg) {
      case uart::kMcr:
        if (!poll_left()) return false;
        value = mcr;
        return true;
      case uart::kMsr:
        if (!poll_left()) return false;
        value = msr;
        return true;
      case uart::kLsr:
        if (!put.room() || !poll_left()) return false;
        value = uart::kLsrThre | uart::kLsrTemt;
        return true;
      default:
        return false;
    }
  }

  [[gnu::always_inline]] bool write(unsigned reg, uint8_t value) {
    assert(reg <= 7);
    switch (reg) {
      case uart::kData:
        if (!open() || !put.room()) return false;
        gate = kPollsBeforeIdle;
        *put.at++ = value;
        return true;
      case uart::kMcr:
        // A driver sets DTR, RTS and OUT2 again before every byte it
        // sends: the same value again changes nothing.
        if ((value & uart::kMcrAll) != mcr || !poll_left()) return false;
        return true;
      default:
        return false;
    }
  }
};

// The UARTs' short-way bytes by the block of eight ports they answer,
// below 400h, the end of the ISA bus's decoded I/O space. They are kept
// in place, not behind pointers: where a full access rejoins the short
// ways, the bus finds them again from the port alone, without a load. A
// block without a UART, and any port above (g_no_uart), keeps its ways
// shut, so that the bus need not ask.
constexpr unsigned kDecodedPorts = 0x400;
extern QuickUart g_quick_at_block[kDecodedPorts / 8];
extern QuickUart g_no_uart;

inline QuickUart* quick_uart_at(uint16_t port) {
  return port < kDecodedPorts ? &g_quick_at_block[port >> 3] : &g_no_uart;
}

// The interrupt flag (IF), and whether the PIC holds a request.
extern bool g_interrupts_on;
extern bool g_irq_requested;

// The full way. Cold: the compiler then keeps the short ways in a
// straight line and what only the full way needs out of it.
[[gnu::cold]] uint8_t inportb_full(uint16_t port);
[[gnu::cold]] void outportb_full(uint16_t port, uint8_t value);
// The short ways' bytes agree with the UART's state, and the ways are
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
