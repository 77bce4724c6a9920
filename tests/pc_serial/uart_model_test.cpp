// The 16550 model behind the COM ports, through its registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/hardware.h"
#include "pc/line.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t RBR = kCom1, IER = kCom1 + 1, IIR = kCom1 + 2, FCR = kCom1 + 2, LCR = kCom1 + 3,
                   MCR = kCom1 + 4, LSR = kCom1 + 5, MSR = kCom1 + 6;

// The BIOS tick count at 0040:006Ch, which an idle call waits on.
uint16_t bios_ticks() { return pc::peek(pc::kBdaSegment, pc::kBdaTicks); }

class UartModel : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::reset_machine();
    caller = &pc::testing::attach_caller(1);
  }
  pc::testing::CallerLine* caller = nullptr;
};

TEST_F(UartModel, EveryComPortAnswersAtItsBase) {
  for (uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) {
    pc::outportb(base + 7, 0x5A);
    EXPECT_EQ(pc::inportb(base + 7), 0x5A) << std::hex << base;
    EXPECT_EQ(pc::inportb(base + 2), 0x01) << "no interrupt pending";
  }
  EXPECT_EQ(pc::inportb(0x300), 0xFF) << "nothing between the ports";
}

TEST_F(UartModel, DivisorLatchSharesTheFirstTwoRegisters) {
  pc::outportb(IER, 0x05);
  pc::outportb(LCR, 0x83);
  pc::outportb(RBR, 0x30);
  pc::outportb(IER, 0x00);
  EXPECT_EQ(pc::inportb(RBR), 0x30);
  EXPECT_EQ(pc::inportb(IER), 0x00);
  EXPECT_EQ(caller->divisor(), 12) << "applied only when DLAB is cleared";
  pc::outportb(LCR, 0x1B);
  EXPECT_EQ(pc::inportb(IER), 0x05);
  EXPECT_EQ(caller->divisor(), 48);
  EXPECT_EQ(caller->speed(), 2400);
  EXPECT_EQ(caller->line_control(), 0x1B);
  pc::outportb(IER, 0xFF);
  EXPECT_EQ(pc::inportb(IER), 0x0F) << "four interrupt enable bits";
}

TEST_F(UartModel, ReceiverFifoAndLineStatus) {
  pc::outportb(IER, 0x01);
  caller->type("abc");
  EXPECT_EQ(pc::inportb(LSR) & 0x61, 0x61) << "data ready, transmitter empty";
  std::string got;
  while (pc::inportb(LSR) & 0x01) got += static_cast<char>(pc::inportb(RBR));
  EXPECT_EQ(got, "abc");
  // Without a FIFO the holding register takes one byte at a time; with
  // it, 16. The rest waits in the line.
  caller->type(std::string(40, 'x'));
  pc::inportb(LSR);
  EXPECT_EQ(caller->bytes_waiting(), 39u);
  pc::outportb(FCR, 0xC1);
  pc::inportb(LSR);
  EXPECT_EQ(caller->bytes_waiting(), 24u);
}

TEST_F(UartModel, ReceiveInterruptIdentification) {
  pc::outportb(FCR, 0xC1);  // trigger at 14
  pc::outportb(IER, 0x01);
  caller->type("0123456789ABCDEF");
  pc::inportb(LSR);
  EXPECT_EQ(pc::inportb(IIR), 0xC4) << "received data at the trigger level";
  for (int i = 0; i < 10; ++i) pc::inportb(RBR);
  EXPECT_EQ(pc::inportb(IIR), 0xCC) << "below the trigger: character time-out";
  while (pc::inportb(LSR) & 0x01) pc::inportb(RBR);
  EXPECT_EQ(pc::inportb(IIR), 0xC1);
}

TEST_F(UartModel, TransmitterInterruptClearsWhenIdentified) {
  pc::outportb(IER, 0x02);
  EXPECT_EQ(pc::inportb(IIR), 0x02);
  EXPECT_EQ(pc::inportb(IIR), 0x01);
  pc::outportb(RBR, 'T');
  EXPECT_EQ(caller->sent(), "T");
  EXPECT_EQ(pc::inportb(IIR), 0x02) << "empty again after the write";
}

TEST_F(UartModel, ModemStatusDeltas) {
  pc::inportb(MSR);
  EXPECT_EQ(pc::inportb(MSR), 0xB0) << "DCD, DSR, CTS, no changes";
  caller->set_cts(false);
  caller->set_ri(true);
  EXPECT_EQ(pc::inportb(MSR), 0xE1);
  caller->set_ri(false);
  caller->hang_up();
  EXPECT_EQ(pc::inportb(MSR), 0x2C) << "delta DCD, trailing edge of RI";
  EXPECT_EQ(pc::inportb(MSR), 0x20) << "deltas clear on reading";
  pc::outportb(IER, 0x08);
  caller->set_carrier(true);
  EXPECT_EQ(pc::inportb(IIR), 0x00) << "modem status interrupt";
  pc::inportb(MSR);
  EXPECT_EQ(pc::inportb(IIR), 0x01);
}

TEST_F(UartModel, ModemControlReachesTheLine) {
  pc::outportb(MCR, 0x01);
  EXPECT_TRUE(caller->dtr());
  EXPECT_FALSE(caller->rts());
  pc::outportb(MCR, 0x0B);
  EXPECT_TRUE(caller->rts());
  EXPECT_EQ(pc::inportb(MCR), 0x0B);
}

TEST_F(UartModel, LoopbackTurnsOutputIntoInput) {
  pc::outportb(MCR, 0x1B);  // loop, OUT2, RTS, DTR
  EXPECT_FALSE(caller->dtr()) << "outputs held inactive in loopback";
  pc::outportb(RBR, 'L');
  EXPECT_EQ(caller->sent(), "");
  EXPECT_EQ(pc::inportb(LSR) & 0x01, 0x01);
  EXPECT_EQ(pc::inportb(RBR), 'L');
  EXPECT_EQ(pc::inportb(MSR) & 0xF0, 0xB0) << "DCD from OUT2, DSR from DTR, CTS from RTS";
  pc::outportb(MCR, 0x03);
  EXPECT_TRUE(caller->dtr());
}

// A receive handler on line 4 that counts its calls and takes every byte.
int hits = 0;
void count_and_drain() {
  ++hits;
  while (pc::inportb(LSR) & 0x01) pc::inportb(RBR);
  pc::outportb(0x20, 0x20);
}

TEST_F(UartModel, InterruptOutputIsGatedByOut2AndWiredToItsLine) {
  hits = 0;
  pc::setvect(0x0C, count_and_drain);
  pc::outportb(0x21, 0xA8);  // line 4 on
  pc::outportb(IER, 0x01);
  caller->type("a");
  pc::idle();
  EXPECT_EQ(hits, 0) << "OUT2 low: no interrupt reaches the PIC";
  pc::outportb(MCR, 0x08);
  pc::idle();
  EXPECT_EQ(hits, 1);
  caller->type("b");
  pc::idle();
  EXPECT_EQ(hits, 2);
}

// An idle call is a HLT: an interrupt ends it. A byte that its first look
// at the line brings in is in the program's own buffer once the handler
// has run, so the call returns at once instead of sleeping to the next
// tick with a key unanswered.
TEST_F(UartModel, AnInterruptDuringTheIdleCallEndsIt) {
  hits = 0;
  pc::setvect(0x0C, count_and_drain);
  pc::outportb(0x21, 0xA8);
  pc::outportb(IER, 0x01);
  pc::outportb(MCR, 0x0B);
  uint16_t before = bios_ticks();
  pc::idle();
  EXPECT_EQ(bios_ticks(), before + 1) << "with nothing arriving, the call waits for the tick";
  caller->type("k");
  before = bios_ticks();
  pc::idle();
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(bios_ticks(), before) << "the key's interrupt ended the wait";
}

// Reading MSR over and over is a wait for the line, which the model turns
// into a sleep; a program that idles between its reads (a door checking
// carrier while it waits for a key) is not held back by it.
TEST_F(UartModel, StatusReadsBetweenIdleCallsAddNoSleep) {
  pc::idle();
  uint16_t before = bios_ticks();
  for (int i = 0; i < 200; ++i) {
    pc::inportb(MSR);
    pc::idle();
  }
  EXPECT_EQ(static_cast<uint16_t>(bios_ticks() - before), 200);
  before = bios_ticks();
  for (int i = 0; i < 640; ++i) pc::inportb(MSR);
  EXPECT_GE(static_cast<uint16_t>(bios_ticks() - before), 9) << "a bare status loop lets time pass";
}

TEST_F(UartModel, TypedBytesWaitForTheirVirtualTime) {
  pc::outportb(IER, 0x01);
  caller->type("late", 1000);
  EXPECT_EQ(pc::inportb(LSR) & 0x01, 0);
  pc::delay(999);
  EXPECT_EQ(pc::inportb(LSR) & 0x01, 0);
  pc::delay(1);
  EXPECT_EQ(pc::inportb(LSR) & 0x01, 1);
}

// A modem handler on line 4: what it found in IIR and MSR, and when.
struct ModemInterrupt {
  int calls = 0;
  uint8_t iir = 0, msr = 0;
  int64_t at_ms = -1;
};
ModemInterrupt modem_interrupt;
void note_modem_status() {
  ++modem_interrupt.calls;
  modem_interrupt.iir = pc::inportb(IIR);
  modem_interrupt.msr = pc::inportb(MSR);
  modem_interrupt.at_ms = pc::now_ms();
  pc::outportb(0x20, 0x20);
}

// Behind a modem on a serial device (opened with CLOCAL) DCD, CTS and DSR
// change with no event that ends an idle wait: the machine reads them when
// it looks at the line. A program asleep toward a deadline a minute away
// still sees the change within a second: the wait comes back once a
// second, the change is in MSR with its delta bit, and the modem status
// interrupt runs, once.
TEST(ModemLine, AChangeOfTheModemLinesIsSeenWithinASecondOfASleep) {
  struct Case {
    const char* what;
    void (*change)(pc::testing::CallerLine&, int64_t at_ms);
    uint8_t msr;  // as the handler reads it
  };
  const Case cases[] = {
      {"the caller hangs up", [](pc::testing::CallerLine& c, int64_t at) { c.hang_up(at); }, 0x38},
      {"CTS drops", [](pc::testing::CallerLine& c, int64_t at) { c.set_cts(false, at); }, 0xA1},
      {"DSR drops", [](pc::testing::CallerLine& c, int64_t at) { c.set_dsr(false, at); }, 0x92},
  };
  constexpr int64_t kChangeAt = 5500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::testing::reset_machine();
    pc::testing::CallerLine& caller = pc::testing::attach_modem_caller(1);
    modem_interrupt = {};
    pc::setvect(0x0C, note_modem_status);
    pc::outportb(0x21, 0xA8);  // line 4 on
    pc::outportb(IER, 0x08);   // modem status only
    pc::outportb(MCR, 0x0B);
    EXPECT_EQ(pc::inportb(MSR), 0xB0) << "DCD, DSR, CTS, no changes";
    c.change(caller, kChangeAt);
    const long deadline = pc::time() + 60;
    std::vector<int64_t> woke;
    while (modem_interrupt.calls == 0 && pc::now_ms() < 60000) {
      pc::wake_at(deadline);
      pc::idle();
      woke.push_back(pc::now_ms());
    }
    EXPECT_EQ(woke, (std::vector<int64_t>{1000, 2000, 3000, 4000, 5000, 6000}));
    EXPECT_EQ(modem_interrupt.calls, 1);
    EXPECT_EQ(modem_interrupt.at_ms, 6000);
    EXPECT_EQ(modem_interrupt.iir, 0x00) << "modem status";
    EXPECT_EQ(modem_interrupt.msr, c.msr);
    EXPECT_EQ(pc::inportb(MSR), c.msr & 0xF0) << "the handler's read took the delta";
    EXPECT_EQ(pc::inportb(IIR), 0x01);
  }
}

// A line whose changes come as events lets the program sleep to its
// deadline, or to the change itself: the scripted caller's hang-up is an
// event, as a closed socket or pty is one on its descriptor.
TEST(ModemLine, ALineThatAnnouncesItsChangesSleepsToTheDeadline) {
  for (bool hangs_up : {false, true}) {
    SCOPED_TRACE(hangs_up ? "the caller hangs up" : "nothing happens");
    pc::testing::reset_machine();
    pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
    if (hangs_up) caller.hang_up(5500);
    pc::outportb(MCR, 0x0B);
    pc::inportb(MSR);
    pc::wake_at(pc::time() + 60);
    pc::idle();
    EXPECT_EQ(pc::now_ms(), hangs_up ? 5500 : 60000);
    EXPECT_EQ(pc::inportb(MSR), hangs_up ? 0x38 : 0xB0);
  }
}

TEST(UartWithoutLine, AnswersWithNoSignals) {
  pc::testing::reset_machine();
  EXPECT_EQ(pc::inportb(0x2FE) & 0xF0, 0x00);
  EXPECT_EQ(pc::inportb(0x2FD), 0x60);
  pc::outportb(0x2F8, 'x');  // goes nowhere, harmlessly
}

}  // namespace

namespace {

TEST(ComIrqOption, NamesTheLineAPortIsJumperedTo) {
  struct Case {
    const char* spec;
    int line;
  } cases[] = {{"/dev/ttyS1,irq=5", 5}, {"stdio,utf8,irq=10", 10}, {"listen:0.0.0.0:23,irq=15,utf8", 15},
               {"/dev/ttyS1", 0},       {"stdio,utf8", 0},         {"fd:3,irq=0", 0},
               {"fd:3,irq=16", 0}};
  for (const Case& c : cases) EXPECT_EQ(pc::com_irq_option(c.spec), c.line) << c.spec;
  const char* accepted[] = {"PC_COM2=/dev/ttyS1,irq=5", "PC_COM1=stdio,utf8,irq=10", nullptr};
  pc::Settings s;
  EXPECT_EQ(pc::parse_settings(s, accepted), "");
  EXPECT_EQ(s.com[1], "/dev/ttyS1,irq=5");
  for (const char* bad : {"PC_COM1=stdio,irq=0", "PC_COM1=stdio,irq=16", "PC_COM1=stdio,irq=",
                          "PC_COM1=stdio,irq=x", "PC_COM1=stdio,irq=007"}) {
    const char* env[] = {bad, nullptr};
    EXPECT_NE(pc::parse_settings(s, env), "") << bad;
  }
}

}  // namespace
