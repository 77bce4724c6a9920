// The PC's hardware facts, in one place: the BIOS data area's layout, the
// keyboard's scan codes and the key codes built from them, the text and
// EGA screens' geometry, and how the PC's colour numbers map to ANSI's.
// The machine, its host backends and the program all read them here, so
// that the two sides of a fact (the BIOS writing a byte and the door
// reading it, the terminal making a key code and the door comparing it)
// cannot drift apart.
#ifndef QUORBIT_PC_HARDWARE_H
#define QUORBIT_PC_HARDWARE_H

#include <cstdint>

namespace pc {

// ---------------------------------------------------- BIOS data area -----

constexpr uint16_t kBdaSegment = 0x0040;
// Offsets within segment 0040h.
constexpr uint16_t kBdaMode = 0x49;           // video mode
constexpr uint16_t kBdaColumns = 0x4A;        // text columns
constexpr uint16_t kBdaCursorColumn = 0x50;   // page 0's cursor column, 0-based
constexpr uint16_t kBdaCursorRow = 0x51;      // and row
constexpr uint16_t kBdaCursorShape = 0x60;    // end line, start line
constexpr uint16_t kBdaPage = 0x62;           // active page
constexpr uint16_t kBdaModeControl = 0x65;    // CRT mode-control byte
constexpr uint16_t kBdaTicks = 0x6C;          // timer ticks since midnight, 32 bits
constexpr uint16_t kBdaRows = 0x84;           // text rows less one (EGA)
// Bit 5 of the mode-control byte: set, an attribute's bit 7 blinks;
// clear, it selects a bright background.
constexpr uint8_t kModeControlBlink = 0x20;
// The tick count as a DOS program reaches it from segment 0.
constexpr uint16_t kTicksAtSegment0 = kBdaSegment * 16 + kBdaTicks;
static_assert(kTicksAtSegment0 == 0x046C, "0000:046C is the tick count");

// ---------------------------------------------------- 8250/16550 UART -----

namespace uart {

// COM1-COM4 as the BIOS finds them, and the interrupt lines their cards
// are usually jumpered to.
constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComIrq[4] = {4, 3, 4, 3};

// Registers, as offsets from the base.
constexpr int kData = 0;  // RBR on read, THR on write; divisor low with DLAB
constexpr int kIer = 1;   // divisor high with DLAB
constexpr int kIir = 2;   // FCR on write
constexpr int kLcr = 3;
constexpr int kMcr = 4;
constexpr int kLsr = 5;
constexpr int kMsr = 6;
constexpr int kScr = 7;

// Interrupt enable.
constexpr uint8_t kIerRx = 0x01, kIerTx = 0x02, kIerLine = 0x04, kIerModem = 0x08;
constexpr uint8_t kIerAll = 0x0F;

// Interrupt identification: the cause in bits 0-3 (bit 0 set: none),
// bits 6-7 set while the FIFOs are on.
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kIirModem = 0x00, kIirThre = 0x02, kIirRxData = 0x04, kIirLine = 0x06;
constexpr uint8_t kIirRxTimeout = 0x0C;  // a FIFO below its trigger that has gone quiet
constexpr uint8_t kIirCauseMask = 0x07;  // received data, with or without the timeout bit
constexpr uint8_t kIirFifosOn = 0xC0;

// FIFO control: on, clear either FIFO, and the receive trigger level.
constexpr uint8_t kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
constexpr uint8_t kFcrTrigger1 = 0x00, kFcrTrigger4 = 0x40, kFcrTrigger8 = 0x80, kFcrTrigger14 = 0xC0;

// Line control: word length 5-8 bits in bits 0-1, then stop bits, parity.
constexpr uint8_t kLcrWordLength = 0x03, kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParity = 0x08, kLcrEvenParity = 0x10;
constexpr uint8_t kLcrDlab = 0x80;

// Modem control. OUT2 gates the UART's interrupt onto the bus.
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kMcrAll = 0x1F;

// Line status.
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;

// Modem status: the lines in bits 4-7, their changes since the last read
// in bits 0-3.
constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltas = 0x0F, kMsrLines = 0xF0;

// The divisor of a speed: the UART's clock gives 115200 bps at 1.
constexpr int32_t kDivisorBase = 115200;

}  // namespace uart

// ------------------------------------------------------ 8259 PIC pair -----

namespace pic {

constexpr uint16_t kMasterCommand = 0x20, kMasterData = 0x21;  // lines 0-7
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveData = 0xA1;    // lines 8-15, on the master's line 2
constexpr uint8_t kEoi = 0x20;  // OCW2: non-specific end of interrupt
// The vectors of lines 0 and 8 as the BIOS programs them.
constexpr uint8_t kMasterVector = 0x08, kSlaveVector = 0x70;

// The interrupt vector of request line 0-15.
constexpr int vector_of_line(int line) { return line < 8 ? kMasterVector + line : kSlaveVector + line - 8; }
static_assert(vector_of_line(4) == 0x0C && vector_of_line(10) == 0x72, "IRQ 4 is INT 0Ch, IRQ 10 INT 72h");

}  // namespace pic

// ------------------------------------------------------------ Screens -----

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextCells = kTextColumns * kTextRows;
constexpr int kTextScreenBytes = kTextCells * 2;  // character and attribute

constexpr int kEgaWidth = 640;
constexpr int kEgaHeight = 350;

// ------------------------------------------------------------ Colours -----

// A PC colour number 0-7 (blue is bit 0, red bit 2) as an ANSI colour
// number (red is bit 0, blue bit 2). Swapping the two bits is its own
// inverse, so the same table maps ANSI back to the PC.
constexpr int kPcToAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr const int* kAnsiToPcColor = kPcToAnsiColor;

// The sixteen text colours by their PC numbers: bit 0 blue, bit 1 green,
// bit 2 red, bit 3 bright. An attribute byte is foreground + 16 x
// background; a background of 8 and up sets bit 7, the blink bit.
namespace color {
constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6, kLightGrey = 7;
constexpr int kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
              kLightMagenta = 13, kYellow = 14, kWhite = 15;
// Light grey on black: the screen as DOS leaves it.
constexpr int kPlainAttribute = kLightGrey;
}  // namespace color

// ---------------------------------------------------------- Keyboard -----

// A key without a character: the BIOS gives its scan code in the high
// byte and 0 in the low one; the door's key codes put it above 255.
constexpr int extended_key(int scan) { return 256 + scan; }

// Scan codes of the keys that have no character.
namespace scan {
constexpr int kShiftTab = 0x0F;
constexpr int kF1 = 0x3B;        // F1-F10: 3Bh-44h
constexpr int kShiftF1 = 0x54;   // 54h-5Dh
constexpr int kCtrlF1 = 0x5E;    // 5Eh-67h
constexpr int kAltF1 = 0x68;     // 68h-71h
constexpr int kF11 = 0x85;
constexpr int kF12 = 0x86;
constexpr int kShiftF11 = 0x87;  // then Shift+F12, Ctrl+F11, Ctrl+F12, Alt+F11, Alt+F12
constexpr int kHome = 0x47;
constexpr int kUp = 0x48;
constexpr int kPgUp = 0x49;
constexpr int kLeft = 0x4B;
constexpr int kCenter = 0x4C;
constexpr int kRight = 0x4D;
constexpr int kEnd = 0x4F;
constexpr int kDown = 0x50;
constexpr int kPgDn = 0x51;
constexpr int kIns = 0x52;
constexpr int kDel = 0x53;
constexpr int kAlt1 = 0x78;      // Alt+1 to Alt+9: 78h-80h, Alt+0 81h
constexpr int kAlt0 = 0x81;
constexpr int kAltMinus = 0x82;
constexpr int kAltEquals = 0x83;
}  // namespace scan

// Scan codes of the letter keys A-Z, as Alt gives them with no character.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The scan code of function key n (0-11 for F1-F12) alone (set 0), with
// Shift (1), Ctrl (2) or Alt (3). F11 and F12 came later and sit apart.
constexpr int function_key_scan(int set, int n) {
  constexpr int kF1Scan[4] = {scan::kF1, scan::kShiftF1, scan::kCtrlF1, scan::kAltF1};
  return n < 10 ? kF1Scan[set] + n : scan::kF11 + 2 * set + (n - 10);
}
static_assert(function_key_scan(3, 11) == 0x8C, "Alt+F12");

// The scan code Alt gives with a letter, a top-row digit, '-' or '=', or 0
// when that key has none.
constexpr int alt_scan(int ch) {
  if (ch >= 'a' && ch <= 'z') return kLetterScan[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetterScan[ch - 'A'];
  if (ch >= '1' && ch <= '9') return scan::kAlt1 + (ch - '1');
  if (ch == '0') return scan::kAlt0;
  if (ch == '-') return scan::kAltMinus;
  if (ch == '=') return scan::kAltEquals;
  return 0;
}

// The key codes the door acts on.
namespace key {
constexpr int kF1 = extended_key(scan::kF1);
constexpr int kF2 = kF1 + 1;
constexpr int kF3 = kF1 + 2;
constexpr int kF6 = kF1 + 5;
constexpr int kF7 = kF1 + 6;
constexpr int kF9 = kF1 + 8;
constexpr int kF10 = kF1 + 9;
constexpr int kHome = extended_key(scan::kHome);
constexpr int kUp = extended_key(scan::kUp);
constexpr int kAltD = extended_key(kLetterScan['D' - 'A']);
constexpr int kAltX = extended_key(kLetterScan['X' - 'A']);
}  // namespace key
static_assert(key::kF6 == 256 + 0x40 && key::kF9 == 256 + 0x43 && key::kAltD == 256 + 0x20,
              "the BIOS's own codes");

}  // namespace pc

#endif
