// The serial port driver: the door's only access to the caller's line,
// through a FOSSIL driver (INT 14h) or its own UART interrupt driver.
// The line description (OxSerialPort, OxBaudRate, OxLockedBaudRate,
// OxNonStandardIRQ, OxFOSSIL) is part of the session record.
#ifndef QUORBIT_SERIAL_SERIAL_H
#define QUORBIT_SERIAL_SERIAL_H

#include <cstdint>

int OxDetectFOSSIL();
void OxCommOpen(int port);
void OxCommClose();
void OxCommSetBaudRate(int32_t rate);
void OxCommSetDataFormat(int databits, int parity, int stopbits);
void OxCommSetPort(int32_t rate, int databits, int parity, int stopbits);
void OxCommSetFIFO(int trigger);
void OxCommPutch(int ch);
void OxCommPuts(const char* s);
int OxCommGetch();
int OxCommKeyPressed();
int OxCommIsCarrier();
void OxCommSetDTR(int on);
void OxCommModemString(const char* s);
int OxCommGetch8250();
void OxCommPutch8250(int ch);

// What the door does while a character waits to go out (an XOFF from the
// caller, CTS down, a transmitter that the line does not empty): called at
// the first pass of each such wait (first_pass 1) and at every pass after
// it, on both paths. It watches the sysop's keys and the session's limits
// and may end the program; it returns 0 to give the character up. Without
// one, a character waits as long as the carrier holds.
using OxCommWaitHandler = int (*)(int first_pass);
void OxCommSetWaitHandler(OxCommWaitHandler handler);

// The driver's own state, visible for the door's tests.
extern int16_t port_open;

// Puts the driver back to its state at program start (port closed, ring
// empty), for tests that start a fresh machine.
void ox_reset_serial();

#endif  // QUORBIT_SERIAL_SERIAL_H
