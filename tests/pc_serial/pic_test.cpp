// The 8259 pair: masks, priorities, end of interrupt, the cascade on the
// master's line 2, and requests no program claims.
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

// Raises request lines on the simulated 8259 pair, lets deliver_interrupts run the handlers, and
// compares the order in which they ran. The record handlers append their line number to g_log and
// then acknowledge the interrupt, unless g_send_eoi is false, which leaves the line in service.
// The fixture resets the machine and both globals before a test, then installs the handlers and
// clears both masks.
std::string g_log;
bool g_send_eoi = true;

template <int kLine>
void record() {
  g_log += std::to_string(kLine) + " ";
  if (!g_send_eoi) return;
  if (kLine >= 8) pc::outportb(0xA0, 0x20);
  pc::outportb(0x20, 0x20);
}

uint8_t read_isr(uint16_t pic) {
  pc::outportb(pic, 0x0B);
  return pc::inportb(pic);
}

uint8_t read_irr(uint16_t pic) {
  pc::outportb(pic, 0x0A);
  return pc::inportb(pic);
}

class Pic : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    g_log.clear();
    g_send_eoi = true;
    pc::setvect(0x0B, record<3>);
    pc::setvect(0x0C, record<4>);
    pc::setvect(0x0D, record<5>);
    pc::setvect(0x71, record<9>);
    pc::setvect(0x72, record<10>);
    pc::setvect(0x73, record<11>);
    pc::outportb(0x21, 0x00);  // everything on
    pc::outportb(0xA1, 0x00);
  }
  void TearDown() override {
    for (int line : {3, 4, 5, 9, 10, 11}) pc::lower_irq(line);
  }
};

TEST_F(Pic, MaskedLinesWaitUntilUnmasked) {
  pc::outportb(0x21, 0x10);
  pc::raise_irq(4);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "");
  EXPECT_EQ(read_irr(0x20) & 0x10, 0x10);
  pc::outportb(0x21, 0x00);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "4 ");
  EXPECT_EQ(pc::inportb(0x21), 0x00);
}

TEST_F(Pic, HigherPriorityFirstAndOneRequestPerEdge) {
  pc::raise_irq(5);
  pc::raise_irq(3);
  pc::raise_irq(4);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "3 4 5 ");
  // The lines are still high, but an edge is served once.
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "3 4 5 ");
  pc::lower_irq(4);
  pc::raise_irq(4);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "3 4 5 4 ");
}

TEST_F(Pic, NothingWhileInterruptsAreDisabled) {
  pc::disable();
  pc::raise_irq(4);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "");
  // No deliver_interrupts call follows: enable itself must run the waiting request.
  pc::enable();
  EXPECT_EQ(g_log, "4 ");
}

TEST_F(Pic, WithoutEndOfInterruptALineBlocksItselfAndLowerOnes) {
  g_send_eoi = false;
  pc::raise_irq(4);
  pc::deliver_interrupts();
  EXPECT_EQ(read_isr(0x20), 0x10);
  pc::raise_irq(5);
  pc::raise_irq(3);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "4 3 ") << "line 3 outranks the one in service, line 5 does not";
  pc::outportb(0x20, 0x63);  // specific EOI for line 3
  pc::outportb(0x20, 0x20);  // and the non-specific one for line 4
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "4 3 5 ");
}

TEST_F(Pic, SlaveLinesCascadeThroughLineTwo) {
  pc::outportb(0x21, 0x04);  // cascade masked
  pc::raise_irq(10);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "");
  pc::outportb(0x21, 0x00);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "10 ");
  EXPECT_EQ(read_isr(0x20), 0);
  EXPECT_EQ(read_isr(0xA0), 0);
  // The slave's own mask holds its line too.
  pc::outportb(0xA1, 0x04);
  pc::lower_irq(10);
  pc::raise_irq(10);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "10 ");
}

TEST_F(Pic, AHandlerThatForgetsTheSlaveBlocksLowerSlaveLines) {
  g_send_eoi = false;
  pc::raise_irq(10);
  pc::deliver_interrupts();
  pc::outportb(0x20, 0x20);  // master only
  EXPECT_EQ(read_isr(0xA0), 0x04);
  pc::raise_irq(11);
  pc::raise_irq(9);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "10 9 ");
}

TEST_F(Pic, UnclaimedRequestsBlockNothing) {
  pc::raise_irq(7);  // vector 0Fh still holds the BIOS's routine
  pc::deliver_interrupts();
  EXPECT_EQ(read_isr(0x20), 0);
  pc::raise_irq(5);
  pc::deliver_interrupts();
  EXPECT_EQ(g_log, "5 ");
  pc::lower_irq(7);
}

TEST_F(Pic, InitialisationMovesTheVectorBase) {
  static int hits = 0;
  hits = 0;
  pc::setvect(0x54, [] {
    ++hits;
    pc::outportb(0x20, 0x20);
  });
  // After ICW1 the next three writes to 21h are taken in order as ICW2 to ICW4; only then does
  // that port set the mask again.
  pc::outportb(0x20, 0x11);  // ICW1, ICW4 follows
  pc::outportb(0x21, 0x50);  // ICW2: vectors 50h-57h
  pc::outportb(0x21, 0x04);  // ICW3
  pc::outportb(0x21, 0x01);  // ICW4
  pc::outportb(0x21, 0x00);  // OCW1
  pc::raise_irq(4);
  pc::deliver_interrupts();
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(g_log, "");
}

TEST(PicAtBoot, MasksAsTheBiosLeavesThem) {
  pc::testing::reset_machine();
  EXPECT_EQ(pc::inportb(0x21), 0xB8);
  EXPECT_EQ(pc::inportb(0xA1), 0x9D);
}

}  // namespace
