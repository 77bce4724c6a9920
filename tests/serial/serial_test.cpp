// The serial driver on both paths (its own UART driver and FOSSIL calls),
// driven through a scripted caller on the virtual PC.
#include <gtest/gtest.h>

#include <string>

#include "door/session.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/caller_holds.h"
#include "tests/reset_program.h"

namespace {

using pc::testing::CallerLine;

// The result starts with a NUL byte, so its length must come from the string's size and never from
// a terminator.
std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// What the door reads: waits (idle, on virtual time) for each byte while
// the carrier holds, optionally pausing between bytes like a slow reader.
std::string door_read(size_t count, unsigned pause_ms = 0) {
  // Ten virtual minutes without a byte is a failure, not a hang.
  std::string got;
  int64_t give_up = pc::now_ms() + 600000;
  while (got.size() < count) {
    while (!OxCommKeyPressed()) {
      // Carrier and time limit are looked at only while no byte is ready, so bytes received before
      // a hang-up are still returned. On either failure the short string makes the caller's
      // comparison fail.
      if (!OxCommIsCarrier() || pc::now_ms() > give_up) return got;
      pc::idle();
    }
    got += static_cast<char>(OxCommGetch());
    if (pause_ms) pc::delay(pause_ms);
  }
  return got;
}

void door_send(const std::string& s) {
  // Going through unsigned char passes 80h to FFh as 128 to 255 and not as negative numbers.
  for (unsigned char c : s) OxCommPutch(c);
}

enum class Path { kUart, kFossil };

// Runs each TEST_P once per path on a freshly reset machine with COM1 open. The baud rate must be
// nonzero, because zero means local mode, in which the driver leaves the line alone.
class SerialPath : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    pc::testing::MachineOptions options;
    options.fossil = GetParam() == Path::kFossil;
    reset_program(options);
    caller = &pc::testing::attach_caller(1);
    OxSerialPort = 1;
    OxBaudRate = 2400;
    // A failed assertion leaves SetUp before the port is opened, and the test body is then
    // skipped.
    if (options.fossil) { ASSERT_EQ(OxDetectFOSSIL(), 1); }
    OxCommOpen(1);
    OxCommSetPort(2400, 8, 0, 1);
  }
  // Also runs after tests that closed the port themselves; a second close does nothing.
  void TearDown() override { OxCommClose(); }

  CallerLine* caller = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Both, SerialPath, ::testing::Values(Path::kUart, Path::kFossil),
                         [](const auto& info) {
                           return info.param == Path::kUart ? std::string("Uart") : std::string("Fossil");
                         });

TEST_P(SerialPath, EveryByteTheDoorSendsReachesTheCaller) {
  door_send(all_bytes());
  EXPECT_EQ(caller->sent(), all_bytes());
}

TEST_P(SerialPath, CallerBytesReachTheDoorExceptFlowControl) {
  // Of the 256 values, 11h (XON) and 13h (XOFF) are taken out by the driver, so the door should
  // read 254.
  std::string typed = all_bytes();
  std::string expected;
  for (char c : typed)
    if (c != 0x11 && c != 0x13) expected += c;
  caller->type(typed);
  EXPECT_EQ(door_read(expected.size()), expected);
  EXPECT_EQ(OxCommKeyPressed(), 0);
  EXPECT_FALSE(pc::key_waiting()) << "caller bytes became local keys";
}

TEST_P(SerialPath, BytesTypedLaterArriveAtTheirTime) {
  caller->type("R", 20000);
  EXPECT_EQ(door_read(1), "R");
  EXPECT_GE(pc::now_ms(), 20000);
  EXPECT_LT(pc::now_ms(), 20100);
}

TEST_P(SerialPath, SlowReaderLosesNothing) {
  // More than the 1024-byte ring holds, read slowly; and a long burst.
  for (size_t size : {size_t{1030}, size_t{5000}}) {
    std::string burst;
    // The pattern runs from 21h to 7Ah ('!' to 'z'), so no byte can be mistaken for XON or XOFF,
    // and a lost or swapped byte shows in the comparison.
    for (size_t i = 0; i < size; ++i) burst += static_cast<char>('!' + i % 90);
    caller->type(burst);
    EXPECT_EQ(door_read(size, 3), burst) << size << " bytes";
    EXPECT_EQ(caller->bytes_waiting(), 0u);
  }
}

TEST_P(SerialPath, XoffHoldsOutputUntilXon) {
  caller->type("\x13");
  // The XON is scheduled before sending, because door_send does not return while the hold lasts.
  caller->type("\x11", 5000);
  door_send("ABC");
  EXPECT_EQ(caller->sent(), "ABC");
  EXPECT_GE(pc::now_ms(), 5000) << "output went out during the XOFF hold";
}

TEST_P(SerialPath, AnyOtherCharacterEndsAnXoffHoldAndIsKept) {
  caller->type("\x13");
  caller->type("q", 3000);
  door_send("A");
  EXPECT_EQ(caller->sent(), "A");
  EXPECT_GE(pc::now_ms(), 3000);
  // The q does two jobs: it ends the hold at 3000 ms and is still delivered as input.
  EXPECT_EQ(door_read(1), "q");
}

TEST_P(SerialPath, AnXoffHoldWaitsOutItsTimeWhileAKeyWaitsUnread) {
  // The local key stays pending during the whole hold. It must neither cut the wait short nor be
  // consumed by it.
  pc::testing::script_key('k');
  caller->type("\x13");
  caller->type("\x11", 5000);
  door_send("A");
  EXPECT_EQ(caller->sent(), "A");
  EXPECT_GE(pc::now_ms(), 5000);
  EXPECT_TRUE(pc::key_waiting());
}

// A wait handler that gives up at a set time, noting how it was called.
struct Watcher {
  // The state is static because the handler is a plain function without an object. It outlives
  // each test, so install() has to reset it.
  static inline int64_t give_up_at = -1;
  static inline int first_passes = 0;
  static inline int64_t last_call = -1;
  // Nonzero keeps the character waiting, zero gives it up: with a limit of 2000 the call at 1999
  // ms still waits and the one at 2000 ms ends it. A negative limit waits forever.
  static int handler(int first_pass) {
    first_passes += first_pass;
    last_call = pc::now_ms();
    return give_up_at < 0 || pc::now_ms() < give_up_at;
  }
  static void install(int64_t at) {
    give_up_at = at;
    first_passes = 0;
    last_call = -1;
    OxCommSetWaitHandler(handler);
  }
};

TEST_P(SerialPath, AHeldCharacterWaitsInTheHandlerAndIsNeverLost) {
  for (const CallerHold& h : kCallerHolds) {
    // Every hold gets its own reset machine and newly opened port, so one kind of hold cannot leak
    // into the next.
    SetUp();
    Watcher::install(-1);
    h.hold(*caller);
    // The release must be scheduled first, since door_send blocks until it happens. The captured
    // references stay valid because it runs inside that call.
    pc::testing::at_time(5000, [&h, this] { h.release(*caller); });
    door_send("AB");
    EXPECT_EQ(caller->sent(), "AB") << h.name;
    EXPECT_GE(pc::now_ms(), 5000) << h.name;
    // Only A has to wait. B finds the line free, so a sum of 2 would mean that the wait was
    // started again.
    EXPECT_EQ(Watcher::first_passes, 1) << h.name << ": one wait, begun once";
    EXPECT_GE(Watcher::last_call, 4900) << h.name << ": the handler was not called all along";
    OxCommClose();
  }
}

TEST_P(SerialPath, TheHandlerGivesAHeldCharacterUp) {
  for (const CallerHold& h : kCallerHolds) {
    SetUp();
    Watcher::install(2000);
    h.hold(*caller);
    OxCommPutch('A');
    EXPECT_EQ(caller->sent(), "") << h.name;
    EXPECT_GE(pc::now_ms(), 2000) << h.name;
    EXPECT_LT(pc::now_ms(), 2100) << h.name;
    h.release(*caller);
    // Receiving B alone also proves that the abandoned A was dropped and not queued for later.
    OxCommPutch('B');  // the line is free again: no waiting
    EXPECT_EQ(caller->sent(), "B") << h.name;
    OxCommClose();
  }
}

TEST_P(SerialPath, LostCarrierEndsAnXoffHold) {
  caller->type("\x13");
  caller->hang_up(2000);
  door_send("A");
  // With the carrier gone at 2000 ms the held character is discarded, and the send returns
  // although no XON ever came.
  EXPECT_EQ(caller->sent(), "");
  EXPECT_EQ(OxCommIsCarrier(), 0);
  EXPECT_GE(pc::now_ms(), 2000);
}

TEST_P(SerialPath, WithoutCarrierOrCtsTheDoorDoesNotWaitPerByte) {
  // A port whose line has gone (or was never set up): the probes' 16 bytes
  // must not take the transmit budget of two minutes each.
  caller->set_cts(false);
  caller->hang_up();
  int64_t start = pc::now_ms();
  door_send("\033[6n\b \b\b \b\b \b\b \b");
  EXPECT_LT(pc::now_ms() - start, 1000);
  EXPECT_EQ(caller->sent(), "");
}

TEST_P(SerialPath, CarrierFollowsTheCaller) {
  EXPECT_EQ(OxCommIsCarrier(), 1);
  caller->hang_up(1000);
  while (OxCommIsCarrier()) pc::idle();
  EXPECT_GE(pc::now_ms(), 1000);
  EXPECT_LT(pc::now_ms(), 1100);
}

TEST_P(SerialPath, DtrFollowsTheDoor) {
  EXPECT_TRUE(caller->dtr());
  OxCommSetDTR(0);
  EXPECT_FALSE(caller->dtr());
  OxCommSetDTR(1);
  EXPECT_TRUE(caller->dtr());
}

TEST_P(SerialPath, ModemStringsPauseAndSendControlCharacters) {
  using namespace std::string_literals;
  // For the first case, six tildes pause 500 ms each (3000) and eight characters take 50 ms each
  // (400), 3400 ms in all. A caret sends the next character minus 40h: ^M is 0Dh, while ^a gives
  // 21h, an exclamation mark. A caret at the very end sends nothing but still costs its 50 ms.
  struct Case {
    std::string text;
    std::string sent;
    int64_t ms;
  } cases[] = {
      {"~~~+++~~~ATH0^M", "+++ATH0\r", 3000 + 8 * 50},
      {"AT^", "AT", 3 * 50},
      {"~", "", 500},
      {"^a^@", "!\0"s, 2 * 50},  // no case folding; ^@ is NUL
  };
  for (const Case& c : cases) {
    caller->clear_sent();
    int64_t start = pc::now_ms();
    OxCommModemString(c.text.c_str());
    EXPECT_EQ(caller->sent(), c.sent) << c.text;
    EXPECT_EQ(pc::now_ms() - start, c.ms) << c.text;
  }
}

TEST_P(SerialPath, LocalModeTouchesNothing) {
  // The port was opened at 2400 bps; setting the rate to zero afterwards is enough to cut every
  // call off from the line. The carrier then always reads as present, so a local session never
  // looks hung up.
  OxBaudRate = 0;
  caller->type("x");
  EXPECT_EQ(OxCommIsCarrier(), 1);
  caller->hang_up();
  EXPECT_EQ(OxCommIsCarrier(), 1);
  EXPECT_EQ(OxCommKeyPressed(), 0);
  EXPECT_EQ(OxCommGetch(), -1);
  OxCommPutch('a');
  OxCommPuts("bc");
  OxCommModemString("ATZ^M");
  OxCommSetDTR(0);
  EXPECT_EQ(caller->sent(), "");
  EXPECT_TRUE(caller->dtr());
}

TEST_P(SerialPath, OpenAndCloseGuardTheirState) {
  EXPECT_EQ(serial_detail::driver.port_open, 1);
  OxCommOpen(1);  // already open: nothing
  EXPECT_EQ(serial_detail::driver.port_open, 1);
  OxCommClose();
  EXPECT_EQ(serial_detail::driver.port_open, 0);
  OxCommClose();
  EXPECT_EQ(serial_detail::driver.port_open, 0);
  // Only ports 1 to 4 exist; other numbers leave the port closed.
  OxCommOpen(0);
  OxCommOpen(5);
  EXPECT_EQ(serial_detail::driver.port_open, 0);
  OxCommOpen(1);  // can open again after a close
  EXPECT_EQ(serial_detail::driver.port_open, 1);
  caller->type("k");
  EXPECT_EQ(door_read(1), "k");
}

TEST_P(SerialPath, ScriptedRepliesFollowTheDoorsPrompts) {
  caller->on_text("Name? ", "Bob\r");
  caller->on_text("Town? ", "Ely\r");
  // The first Town? gets no answer because the rule registered before it, Name?, is still waiting.
  // Bob therefore comes first, and Ely only after the second Town?.
  OxCommPuts("Town? Name? ");
  EXPECT_EQ(door_read(4), "Bob\r");
  OxCommPuts("Town? ");
  EXPECT_EQ(door_read(4), "Ely\r");
}

}  // namespace

namespace {

class FossilPath : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::MachineOptions options;
    options.fossil = true;
    reset_program(options);
    caller = &pc::testing::attach_caller(2);
    OxSerialPort = 2;
    OxBaudRate = 9600;
    ASSERT_EQ(OxDetectFOSSIL(), 1);
    OxCommOpen(2);
  }
  void TearDown() override { OxCommClose(); }
  CallerLine* caller = nullptr;
};

TEST_F(FossilPath, SpeedsFromTheTableOnly) {
  struct Case {
    int32_t rate;
    int32_t speed;  // what the line then runs at
  } cases[] = {{2400, 2400}, {57600, 2400}, {300, 300}, {115200, 300}, {38400, 38400}, {0, 38400}};
  // The cases share one open port and depend on their order: a rate the driver cannot set leaves
  // the previous one, so 57600 stays at 2400 and 115200 stays at 300.
  for (const Case& c : cases) {
    OxCommSetBaudRate(c.rate);
    EXPECT_EQ(caller->speed(), c.speed) << c.rate;
    EXPECT_EQ(caller->line_control(), 0x03) << "the codes carry 8N1";
  }
}

TEST_F(FossilPath, FormatAndFifoAreLeftToTheDriver) {
  OxCommSetBaudRate(9600);
  // COM2's registers start at 2F8h, so 2FBh is line control and 2FAh reports the FIFO in its top
  // two bits. Vector 0Bh belongs to IRQ 3, the one COM2 uses.
  uint8_t lcr = pc::inportb(0x2FB);
  OxCommSetDataFormat(7, 1, 2);
  OxCommSetFIFO(14);
  EXPECT_EQ(caller->line_control(), 0x03);
  EXPECT_EQ(pc::inportb(0x2FB), lcr);
  EXPECT_EQ(pc::inportb(0x2FA) & 0xC0, 0x00);
  EXPECT_EQ(pc::getvect(0x0B), nullptr) << "no interrupt handler on this path";
}

TEST_F(FossilPath, ReceiveAfterTheCarrierIsGoneGivesNothing) {
  caller->hang_up();
  // The read must return at once with -1 and not wait for a byte that cannot come.
  EXPECT_EQ(OxCommGetch(), -1);
}

}  // namespace
