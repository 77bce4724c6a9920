// Arbitrary caller bytes in bursts and arbitrary door output, on either
// serial path, with a reader that may be slow: the door reads exactly the
// caller's bytes without XON and XOFF, in order, and the caller gets
// exactly what the door sent, whatever holds the flow control put in
// between (a last XON ends any).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/session.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool fossil = data[0] & 1;
  const unsigned pause_ms = (data[0] >> 1) & 7;  // the reader's pace
  const size_t split = data[1] * (size - 2) / 256;
  std::string door_out(reinterpret_cast<const char*>(data + 2), split);
  std::string from_caller(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);

  pc::testing::MachineOptions options;
  options.fossil = fossil;
  reset_program(options);
  pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
  OxSerialPort = 1;
  OxBaudRate = 2400;
  if (fossil) check(OxDetectFOSSIL() == 1);
  OxCommOpen(1);
  OxCommSetPort(2400, 8, 0, 1);

  for (size_t i = 0; i < from_caller.size(); i += 64)
    caller.type(from_caller.substr(i, 64), 1 + static_cast<int64_t>(i / 64) * 7);
  caller.type("\x11", 60000);
  std::string expected;
  for (char c : from_caller)
    if (c != 0x11 && c != 0x13) expected += c;

  std::string got;
  size_t sent = 0;
  while ((got.size() < expected.size() || sent < door_out.size()) && pc::now_ms() < 600000) {
    if (sent < door_out.size()) OxCommPutch(static_cast<unsigned char>(door_out[sent++]));
    if (OxCommKeyPressed()) {
      got += static_cast<char>(OxCommGetch());
      if (pause_ms) pc::delay(pause_ms);
    } else if (sent == door_out.size()) {
      pc::idle();
    }
  }
  check(got == expected);
  check(caller.sent() == door_out);
  check(OxCommKeyPressed() == 0);
  OxCommClose();
  return 0;
}
