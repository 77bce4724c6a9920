// The FOSSIL driver on INT 14h: present only when the machine says so,
// signed where a FOSSIL signs, and answering with the registers a FOSSIL
// gives.
#include <gtest/gtest.h>

#include "pc/hardware.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

// dx is the port counted from 0, so 1 means COM2. The result holds the registers as the driver
// left them, since the same r serves as input and output.
pc::REGS call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0) {
  pc::REGS r{};
  r.h.ah = ah;
  r.h.al = al;
  r.x.dx = dx;
  pc::int86(0x14, &r, &r);
  return r;
}

// Vector 14h is at 0000:0050, offset first and segment at 0052. A FOSSIL keeps its signature word
// 6 bytes after the entry point the vector names.
uint16_t signature() {
  uint16_t off = pc::peek(0, 0x14 * 4);
  uint16_t seg = pc::peek(0, 0x14 * 4 + 2);
  return pc::peek(seg, static_cast<uint16_t>(off + 6));
}

TEST(Fossil, SignedOnlyWhenLoaded) {
  pc::testing::reset_machine();
  EXPECT_NE(signature(), 0x1954);
  EXPECT_NE(call(0x04).x.ax, 0x1954);
  pc::testing::MachineOptions options;
  options.fossil = true;
  pc::testing::reset_machine(options);
  EXPECT_EQ(signature(), 0x1954);
  EXPECT_EQ(pc::getvect(0x14), nullptr) << "the vector holds the driver, not a program handler";
}

// The BIOS tick count at 0040:006Ch, which an idle call waits on.
uint16_t bios_ticks() { return pc::peek(pc::kBdaSegment, pc::kBdaTicks); }

class FossilPort : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::MachineOptions options;
    options.fossil = true;
    pc::testing::reset_machine(options);
    // attach_caller() counts ports from 1 and the driver from 0: this is COM2, which the tests
    // address with dx = 1.
    caller = &pc::testing::attach_caller(2);
  }
  pc::testing::CallerLine* caller = nullptr;
};

TEST_F(FossilPort, InitialiseRaisesDtrAndSigns) {
  pc::REGS r = call(0x04, 0, 1);
  EXPECT_EQ(r.x.ax, 0x1954);
  EXPECT_GE(r.h.bl, 0x0F) << "highest function";
  EXPECT_TRUE(caller->dtr());
  EXPECT_EQ(call(0x04, 0, 0x00FF).x.ax, 0) << "no such port";
  // Function 06h with AL 0 lowers DTR. It is lowered before function 05h is called, so a driver
  // that raised it while closing would be caught.
  call(0x06, 0, 1);
  EXPECT_FALSE(caller->dtr());
  call(0x05, 0, 1);
  EXPECT_FALSE(caller->dtr()) << "deinitialising leaves DTR alone";
}

TEST_F(FossilPort, AByteInTheDriversBufferEndsAnIdleCall) {
  call(0x04, 0, 1);
  caller->type("k");
  uint16_t before = bios_ticks();
  pc::idle();
  EXPECT_EQ(bios_ticks(), before) << "the program has a byte to read: no sleep to the next tick";
  EXPECT_EQ(call(0x02, 0, 1).x.ax, 'k');
  before = bios_ticks();
  pc::idle();
  EXPECT_EQ(bios_ticks(), before + 1) << "with nothing arriving, the call waits for the tick";
}

TEST_F(FossilPort, StatusReportsDataCarrierAndTheFixedBit) {
  call(0x04, 0, 1);
  pc::REGS r = call(0x03, 0, 1);
  // The mask keeps bits 5 and 6, transmitter empty, and bit 0, data waiting; 0x60 means the first
  // two are set and the last is not.
  EXPECT_EQ(r.h.ah & 0x61, 0x60) << "transmitter empty, nothing received";
  EXPECT_EQ(r.h.al & 0x88, 0x88) << "DCD and bit 3";
  caller->type("k");
  pc::idle();
  EXPECT_EQ(call(0x03, 0, 1).h.ah & 0x01, 0x01);
  EXPECT_EQ(call(0x0C, 0, 1).x.ax, 'k') << "peek leaves it";
  EXPECT_EQ(call(0x02, 0, 1).x.ax, 'k');
  // An empty buffer makes the peek answer 0xFFFF, which no byte can be mistaken for, as a byte
  // comes back with AH 0.
  EXPECT_EQ(call(0x0C, 0, 1).x.ax, 0xFFFF);
  caller->hang_up();
  EXPECT_EQ(call(0x03, 0, 1).h.al & 0x80, 0);
  EXPECT_EQ(call(0x02, 0, 1).h.ah & 0x80, 0x80) << "receive without a carrier times out";
}

TEST_F(FossilPort, SpeedCodesProgramTheLine) {
  call(0x04, 0, 1);
  // The top three bits of a code choose the speed and the low five are the line control value:
  // 0xBE is 101 11110, so 2400 and 0x1E. The values 000 and 001 stand for 19200 and 38400.
  struct Case {
    uint8_t code;
    int32_t speed;
    uint8_t lcr;
  } cases[] = {{0x43, 300, 0x03},   {0x83, 1200, 0x03}, {0xA3, 2400, 0x03}, {0xC3, 4800, 0x03},
               {0xE3, 9600, 0x03},  {0x03, 19200, 0x03}, {0x23, 38400, 0x03},
               {0xBE, 2400, 0x1E},  {0xEA, 9600, 0x0A}};
  for (const Case& c : cases) {
    call(0x00, c.code, 1);
    EXPECT_EQ(caller->speed(), c.speed) << std::hex << int(c.code);
    EXPECT_EQ(caller->line_control(), c.lcr) << std::hex << int(c.code);
  }
}

TEST_F(FossilPort, FlowControlOnlyWhenAskedFor) {
  call(0x04, 0, 1);
  // The literal is split because "\x13a" would be read as one hex escape.
  caller->type("\x13" "a");
  EXPECT_EQ(call(0x02, 0, 1).x.ax, 0x13) << "without flow control XOFF is data";
  EXPECT_EQ(call(0x02, 0, 1).x.ax, 'a');
  call(0x0F, 0x03, 1);
  caller->type("\x13");
  // A refused byte is not queued for later: after XON only "y" has been sent.
  EXPECT_EQ(call(0x0B, 'x', 1).x.ax, 0) << "held: not taken";
  caller->type("\x11");
  EXPECT_EQ(call(0x0B, 'y', 1).x.ax, 1);
  EXPECT_EQ(caller->sent(), "y");
  EXPECT_EQ(call(0x03, 0, 1).h.ah & 0x01, 0) << "XON and XOFF are not data now";
}

TEST_F(FossilPort, TheUartLeavesAnOwnedLineAlone) {
  // While the FOSSIL owns COM2, the UART model behind it takes nothing.
  pc::outportb(0x2F9, 0x01);
  call(0x04, 0, 1);
  caller->type("zz");
  pc::idle();
  // Port 0x2FD is COM2's line status, and bit 0 says a byte has been received. It stays clear
  // though two bytes have come, because the driver holds them.
  EXPECT_EQ(pc::inportb(0x2FD) & 0x01, 0);
  EXPECT_EQ(call(0x02, 0, 1).x.ax, 'z');
  // One of the two bytes is still in the driver's buffer, so the purge has something to remove and
  // the clear data bit below proves it did.
  call(0x0A, 0, 1);  // purge
  EXPECT_EQ(call(0x03, 0, 1).h.ah & 0x01, 0);
}

}  // namespace
