// The serial port driver: the door's only access to the caller's line,
// through a FOSSIL driver (INT 14h) or its own UART interrupt driver.
// The line description (OxSerialPort, OxBaudRate, OxLockedBaudRate,
// OxNonStandardIRQ, OxFOSSIL) is part of the session record.
#ifndef QUORBIT_SERIAL_SERIAL_H
#define QUORBIT_SERIAL_SERIAL_H

#include <cassert>
#include <cstdint>

#include "door/session.h"
#include "pc/hardware.h"
#include "pc/pc.h"

int OxDetectFOSSIL();
void OxCommOpen(int port);
void OxCommClose();
void OxCommSetBaudRate(int32_t rate);
void OxCommSetDataFormat(int databits, int parity, int stopbits);
void OxCommSetPort(int32_t rate, int databits, int parity, int stopbits);
void OxCommSetFIFO(int trigger);
inline void OxCommPutch(int ch);  // inline, below
void OxCommPuts(const char* s);
// The next byte from the caller, 0-255, or -1 when none has come: in a
// local session, from an empty ring, or when the FOSSIL driver waited for
// one in vain. A NUL the caller sent is a byte like any other.
int OxCommGetch();
int OxCommKeyPressed();
inline int OxCommIsCarrier();     // inline, below
void OxCommSetDTR(int on);
void OxCommModemString(const char* s);
// Throws away what the port has been given for the caller and has not
// sent yet (FOSSIL's purge of the output buffer, the UART's transmit FIFO
// reset).
void OxCommPurgeOutput();
int OxCommGetch8250();
inline void OxCommPutch8250(int ch);  // inline, below
inline void OxCommPutchIfCarrier(int ch);  // inline, below

// What the door does while a character waits to go out (an XOFF from the
// caller, CTS down, a transmitter that the line does not empty): called at
// the first pass of each such wait (first_pass 1) and at every pass after
// it, on both paths. It watches the sysop's keys and the session's limits
// and may end the program; it returns 0 to give the character up. Without
// one, a character waits as long as the carrier holds.
using OxCommWaitHandler = int (*)(int first_pass);
void OxCommSetWaitHandler(OxCommWaitHandler handler);

// ------------------------------------------------ Inline: every byte ----
//
// A screen goes to the caller a byte at a time, and each byte has the
// carrier tested and is sent: those calls are inline, so that a byte that
// goes at once costs the door no call and no saved registers. Their state
// belongs to serial.cpp, which alone writes it.
namespace serial_detail {

constexpr uint16_t kRingSize = 1024;

// The driver's state, all of it, at its values of program start: a fresh
// DriverState is the driver of a program that has just started. The names
// of the driver's description are the members' names.
struct DriverState {
  int16_t port_open = 0;           // 1 while the port is open, on either path
  int16_t base = 0;                // the UART's first port; 0 while none is open
  int16_t tx_rts = 1;              // CTS holds the transmitter
  int16_t tx_xon = 1;              // XON/XOFF from the caller holds it
  volatile int16_t tx_xonoff = 0;  // an XOFF came and no XON since
  int16_t irq = 0;                 // the port's interrupt vector
  int16_t ATIRQ = 0;               // 1 when its line is on the slave PIC
  int16_t pic_address = 0;         // the command port of that PIC
  int16_t pic_mask = 0;            // the line's bit in that PIC's mask
  pc::InterruptHandler oldvect = nullptr;  // the vector before the driver's handler
  // The receive ring: the handler writes at eibuff, the reader reads at
  // sibuff; empty when they are equal.
  unsigned char inbuff[kRingSize] = {};
  volatile uint16_t eibuff = 0;
  volatile uint16_t sibuff = 0;
  // Set by the handler when it left bytes in the UART because the ring
  // was full (it then also turned the receive interrupt off); the reader
  // turns it back on as soon as there is room, so nothing is ever
  // overwritten.
  volatile int16_t rx_held = 0;
  OxCommWaitHandler wait_handler = nullptr;
};
extern DriverState driver;

// Raised while the port is open: DTR and RTS to the modem, and OUT2, which
// lets the UART's interrupt through to the PIC.
constexpr uint8_t kMcrOpen = pc::uart::kMcrDtr | pc::uart::kMcrRts | pc::uart::kMcrOut2;

// Every COM base is a multiple of eight below 400h, so a register's port
// is the base with the register in its low bits; said so, the compiler
// answers the port bus's questions (which register, which block of ports)
// before the program runs.
inline uint16_t port(int offset, int16_t at = driver.base) {
  assert(at >= 0 && at < 0x400 && at % 8 == 0 && offset >= 0 && offset <= 7);
  if (at < 0 || at >= 0x400 || at % 8 != 0) __builtin_unreachable();
  return static_cast<uint16_t>(at | offset);
}

// Whether the transmitter takes a character now: 1 when it does, 0 while
// CTS or an XOFF holds it or it is busy, -1 without a carrier, when nobody
// is there to raise CTS or send an XON and the character is given up.
[[gnu::always_inline]] inline int transmit_state(int16_t at = driver.base) {
  using namespace pc::uart;
  uint8_t msr = pc::inportb(port(kMsr, at));
  if (!(msr & kMsrDcd)) return -1;
  bool held = (driver.tx_rts && !(msr & kMsrCts)) || (driver.tx_xon && driver.tx_xonoff);
  return !held && (pc::inportb(port(kLsr, at)) & kLsrThre) ? 1 : 0;
}

// Out of line: the wait for the transmitter (every pass goes to the wait
// handler, which may give the character up), and the FOSSIL path.
[[gnu::cold]] int wait_to_transmit();
void fossil_putch(uint8_t ch);
int fossil_carrier();

// The carrier, as the UART at `at` (open) sees it.
[[gnu::always_inline]] inline bool carrier_8250(int16_t at) {
  return pc::inportb(port(pc::uart::kMsr, at)) & pc::uart::kMsrDcd;
}

// OxCommPutch8250 on the open UART at `at`.
[[gnu::always_inline]] inline void putch_8250(int16_t at, uint8_t ch) {
  pc::outportb(port(pc::uart::kMcr, at), pc::inportb(port(pc::uart::kMcr, at)) | kMcrOpen);
  int state = transmit_state(at);
  if (state == 0) state = wait_to_transmit();
  if (state < 0) return;
  pc::disable();
  pc::outportb(port(pc::uart::kData, at), ch);
  pc::enable();
}

}  // namespace serial_detail

[[gnu::always_inline]] inline int OxCommIsCarrier() {
  if (!remote_session()) return 1;
  if (OxFOSSIL) return serial_detail::fossil_carrier();
  if (serial_detail::driver.base == 0) return 0;
  return serial_detail::carrier_8250(serial_detail::driver.base) ? 1 : 0;
}

[[gnu::always_inline]] inline void OxCommPutch8250(int ch) {
  // The port is read once: only opening and closing it change it.
  const int16_t at = serial_detail::driver.base;
  if (at != 0) serial_detail::putch_8250(at, static_cast<uint8_t>(ch));
}

[[gnu::always_inline]] inline void OxCommPutch(int ch) {
  if (!remote_session()) return;
  if (OxFOSSIL)
    serial_detail::fossil_putch(static_cast<uint8_t>(ch));
  else
    OxCommPutch8250(ch);
}

// OxCommPutch(ch) when OxCommIsCarrier() says a caller is there, and
// nothing on a local session: the door's output, a byte at a time. The
// session, the path and the port are tested once for both, which the
// compiler cannot do for the two calls (a store into the UART's state
// might, for all it knows, have changed them).
[[gnu::always_inline]] inline void OxCommPutchIfCarrier(int ch) {
  if (!remote_session()) return;
  if (OxFOSSIL) {
    if (serial_detail::fossil_carrier()) serial_detail::fossil_putch(static_cast<uint8_t>(ch));
    return;
  }
  const int16_t at = serial_detail::driver.base;
  if (at != 0 && serial_detail::carrier_8250(at)) serial_detail::putch_8250(at, static_cast<uint8_t>(ch));
}

#endif  // QUORBIT_SERIAL_SERIAL_H
