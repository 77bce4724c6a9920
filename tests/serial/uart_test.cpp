// The serial driver's own UART path: what it does to the UART, the
// interrupt controllers and the vector table, seen through the ports.
#include <gtest/gtest.h>

#include <string>

#include "door/session.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace {

using pc::testing::CallerLine;

// Indexed by COM number; entry 0 only fills the gap, as ports count from 1.
constexpr uint16_t kBases[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

std::string door_read(size_t count) {
  // Ten virtual minutes without a byte is a failure, not a hang.
  std::string got;
  int64_t give_up = pc::now_ms() + 600000;
  while (got.size() < count) {
    while (!OxCommKeyPressed()) {
      // Waiting bytes are taken before the carrier is looked at; a lost carrier or the time limit
      // returns what has arrived so far.
      if (!OxCommIsCarrier() || pc::now_ms() > give_up) return got;
      pc::idle();
    }
    got += static_cast<char>(OxCommGetch());
  }
  return got;
}

uint16_t divisor_of(uint16_t base) {
  uint8_t lcr = pc::inportb(base + 3);
  // Bit 7 of line control maps the divisor over the data and interrupt enable registers. The old
  // value must go back afterwards, or later accesses to those two addresses would reach the
  // divisor.
  pc::outportb(base + 3, lcr | 0x80);
  uint16_t d = static_cast<uint16_t>(pc::inportb(base) | pc::inportb(base + 1) << 8);
  pc::outportb(base + 3, lcr);
  return d;
}

uint8_t in_service(uint16_t pic) {
  pc::outportb(pic, 0x0B);  // OCW3: read ISR
  uint8_t v = pc::inportb(pic);
  // Puts the controller back to reading its request register, the usual setting.
  pc::outportb(pic, 0x0A);
  return v;
}

// A real-mode vector takes four bytes at address n * 4, offset first and then segment; the segment
// ends up in the high word.
uint32_t vector_entry(int n) {
  return static_cast<uint32_t>(pc::peek(0, n * 4) | pc::peek(0, n * 4 + 2) << 16);
}

CallerLine& fresh_caller(int port, int irq_line = 0) {
  reset_program();
  // Rewiring has to follow the reset, which would otherwise start the machine over; 0 keeps the
  // port's usual line.
  if (irq_line) pc::testing::wire_com_irq(port, irq_line);
  CallerLine& c = pc::testing::attach_caller(port);
  OxSerialPort = static_cast<int16_t>(port);
  OxBaudRate = 9600;
  return c;
}

TEST(UartPath, OpenTakesAndCloseGivesBackVectorMaskAndRegisters) {
  // IRQ 0 to 7 use vectors from 08h and mask port 21h, IRQ 8 to 15 vectors from 70h and port A1h.
  // IRQ 10 thus gives 70h + 2 = 72h and mask bit 2, 04h. A nonstandard value of 0 means IRQ 4 for
  // COM1 and COM3, IRQ 3 for COM2 and COM4.
  struct Case {
    int port, nonstandard, wired, vector;
    uint16_t mask_port;
    uint8_t mask_bit;
  } cases[] = {
      {1, 0, 0, 0x0C, 0x21, 0x10},  {2, 0, 0, 0x0B, 0x21, 0x08},
      {3, 0, 0, 0x0C, 0x21, 0x10},  {4, 0, 0, 0x0B, 0x21, 0x08},
      {2, 5, 5, 0x0D, 0x21, 0x20},  {1, 10, 10, 0x72, 0xA1, 0x04},
      {4, 15, 15, 0x77, 0xA1, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.port) + " IRQ " + std::to_string(c.nonstandard));
    CallerLine& caller = fresh_caller(c.port, c.wired);
    OxNonStandardIRQ = static_cast<int16_t>(c.nonstandard);
    uint16_t base = kBases[c.port];
    uint32_t old_entry = vector_entry(c.vector);
    uint8_t old_mask = pc::inportb(c.mask_port);
    uint8_t old_mcr = pc::inportb(base + 4);

    OxCommOpen(c.port);
    EXPECT_NE(pc::getvect(c.vector), nullptr);
    EXPECT_NE(vector_entry(c.vector), old_entry);
    // Only this port's mask bit may change; the other devices keep theirs.
    EXPECT_EQ(pc::inportb(c.mask_port), old_mask & ~c.mask_bit);
    EXPECT_EQ(pc::inportb(base + 1), 0x01);
    // 0Bh is DTR, RTS and OUT2. On a PC, OUT2 connects the UART's interrupt to the controller, so
    // without it no byte would be announced.
    EXPECT_EQ(pc::inportb(base + 4) & 0x0B, 0x0B);
    EXPECT_EQ(pc::inportb(base + 2) & 0xC0, 0xC0) << "FIFO on";
    EXPECT_TRUE(caller.dtr());
    EXPECT_TRUE(caller.rts());

    // The interrupt is routed and both controllers are acknowledged.
    caller.type("hello");
    EXPECT_EQ(door_read(5), "hello");
    // A bit left set here would mean a missing end-of-interrupt, which blocks that line and those
    // of lower priority.
    EXPECT_EQ(in_service(0x20), 0);
    EXPECT_EQ(in_service(0xA0), 0);

    OxCommClose();
    EXPECT_EQ(pc::getvect(c.vector), nullptr);
    EXPECT_EQ(vector_entry(c.vector), old_entry);
    EXPECT_EQ(pc::inportb(c.mask_port), old_mask);
    EXPECT_EQ(pc::inportb(base + 1), 0x00);
    EXPECT_EQ(pc::inportb(base + 2) & 0xC0, 0x00) << "FIFO off";
    EXPECT_EQ(pc::inportb(base + 4), (old_mcr | 0x01) & ~0x0A) << "OUT2 and RTS off, DTR kept";
    EXPECT_TRUE(caller.dtr());
    EXPECT_FALSE(caller.rts());
  }
}

TEST(UartPath, ClosingKeepsAHandlerTheDoorFound) {
  fresh_caller(1);
  static int calls = 0;
  // The counter is static so that the captureless lambda can reach it, and is cleared here in case
  // the test is repeated in one process.
  calls = 0;
  pc::setvect(0x0C, [] { ++calls; });
  OxCommOpen(1);
  OxCommClose();
  pc::InterruptHandler h = pc::getvect(0x0C);
  ASSERT_NE(h, nullptr);
  h();
  EXPECT_EQ(calls, 1);
}

TEST(UartPath, SpeedWritesTheDivisorAndKeepsTheLineFormat) {
  // The divisor is 115200 / rate, so 2400 gives 48. The lower limit is 2 because 57600 still fits
  // the 16-bit divisor, while 1 bps would need 115200.
  struct Case {
    int32_t rate;
    uint16_t divisor;  // 0: unchanged
  } cases[] = {{2400, 48}, {38400, 3}, {57600, 2}, {115200, 1}, {300, 384}, {2, 57600},
               // Outside 2 to 115200 bps: nothing is written.
               {0, 0}, {1, 0}, {115201, 0}, {-2400, 0}, {1000000, 0}};
  for (const Case& c : cases) {
    CallerLine& caller = fresh_caller(1);
    OxCommOpen(1);
    OxCommSetDataFormat(7, 1, 1);
    uint16_t before = divisor_of(0x3F8);
    OxCommSetBaudRate(c.rate);
    EXPECT_EQ(divisor_of(0x3F8), c.divisor ? c.divisor : before) << c.rate;
    // 1Ah is 7 data bits, even parity, 1 stop bit. Its clear bit 7 also shows that the divisor is
    // no longer mapped in.
    EXPECT_EQ(pc::inportb(0x3FB), 0x1A) << c.rate;
    EXPECT_EQ(caller.divisor(), c.divisor ? c.divisor : before) << c.rate;
    OxCommClose();
  }
}

TEST(UartPath, DataFormatWritesTheLineControlRegister) {
  // Data bits give 0 to 3, two stop bits add 04h, parity 1 adds 18h and parity 2 adds 08h. So 5,
  // 2, 2 becomes 0 + 08h + 04h = 0Ch.
  struct Case {
    int databits, parity, stopbits;
    int lcr;  // -1: nothing written
  } cases[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {5, 2, 2, 0x0C}, {6, 0, 2, 0x05},
               {8, 3, 1, -1},   {4, 0, 1, -1},   {9, 0, 1, -1},   {8, 0, 3, -1},
               {8, -1, 1, -1},  {8, 0, 0, -1}};
  for (const Case& c : cases) {
    CallerLine& caller = fresh_caller(1);
    OxCommOpen(1);
    OxCommSetDataFormat(6, 2, 1);  // 09h: a value none of the cases gives
    OxCommSetDataFormat(c.databits, c.parity, c.stopbits);
    int want = c.lcr < 0 ? 0x09 : c.lcr;
    EXPECT_EQ(pc::inportb(0x3FB), want) << c.databits << c.parity << c.stopbits;
    EXPECT_EQ(caller.line_control(), want);
    OxCommClose();
  }
}

TEST(UartPath, FifoTriggerLevels) {
  for (int trigger : {1, 4, 8, 14, 0, 2, 16}) {
    fresh_caller(1);
    OxCommOpen(1);
    OxCommSetFIFO(trigger);
    // Opening turns the FIFO on, so an unsupported level must switch it off and not merely be
    // ignored. The bits read back show on or off, not the level.
    bool on = trigger == 1 || trigger == 4 || trigger == 8 || trigger == 14;
    EXPECT_EQ(pc::inportb(0x3FA) & 0xC0, on ? 0xC0 : 0x00) << trigger;
    OxCommClose();
  }
}

TEST(UartPath, RingAnswersUntilItsLastByteIsTaken) {
  CallerLine& caller = fresh_caller(1);
  OxCommOpen(1);
  caller.type("xyz");
  // Lets the typed bytes arrive, since the loop below reads without waiting.
  pc::idle();
  for (char want : std::string("xyz")) {
    EXPECT_EQ(OxCommKeyPressed(), 1);
    EXPECT_EQ(OxCommGetch8250(), want);
  }
  EXPECT_EQ(OxCommKeyPressed(), 0);
  EXPECT_EQ(OxCommGetch8250(), -1);
  EXPECT_EQ(OxCommGetch(), -1);
  OxCommClose();
}

TEST(UartPath, WithoutCtsACharacterWaitsAsLongAsTheCarrierHolds) {
  // No budget that drops it: CTS back after 200 s, well past the two
  // minutes a character used to be given.
  CallerLine& caller = fresh_caller(1);
  OxCommOpen(1);
  caller.set_cts(false);
  // Scheduled before the send, which blocks until CTS returns.
  pc::testing::at_time(200000, [&caller] { caller.set_cts(true); });
  OxCommPutch('A');
  EXPECT_EQ(caller.sent(), "A");
  EXPECT_GE(pc::now_ms(), 200000);
  EXPECT_LT(pc::now_ms(), 200100);
  OxCommClose();
}

TEST(UartPath, KeysTypedBeforeTheDoorOpensThePortAreKept) {
  CallerLine& caller = fresh_caller(1);
  caller.type("ab");
  // The bytes reach the UART while no handler is installed, so opening has to collect them and not
  // clear them away.
  pc::idle();
  OxCommOpen(1);
  EXPECT_EQ(door_read(2), "ab");
  OxCommClose();
}

TEST(UartPath, FlowControlKeysInABurstDoNotStallReception) {
  // XON and XOFF end the handler's loop early; the rest must still come.
  CallerLine& caller = fresh_caller(1);
  OxCommOpen(1);
  std::string burst;
  // Every twentieth byte from index 7 on is an XON, 10 of the 200, which leaves 190 for the door
  // to read.
  for (int i = 0; i < 200; ++i) burst += (i % 20 == 7) ? '\x11' : static_cast<char>('a' + i % 26);
  std::string expected;
  for (char c : burst)
    if (c != '\x11') expected += c;
  caller.type(burst);
  EXPECT_EQ(door_read(expected.size()), expected);
  OxCommClose();
}

}  // namespace
