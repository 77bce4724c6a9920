// Arbitrary bytes from the caller's line into the door's key wait, line
// input and probes in a remote session. Whatever they are, they never act
// as sysop keys (the minutes, the status-line view and the session stay
// as they were until the caller hangs up), and no buffer is overrun.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace {

constexpr int64_t kHangUpAt = 2000;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const int line_size = data[1];  // 0-255: OxGets' buffer, exactly that big
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  OxCommClose();
  reset_program();
  detect_multitasker();
  UIInitialize();
  static OXANSIEMULATORCLASS* emulator = nullptr;
  if (!emulator) emulator = new OXANSIEMULATORCLASS();
  Terminal = emulator;
  long s = seconds_since_midnight();
  timeonh = static_cast<int16_t>(s / 3600);
  timeonm = static_cast<int16_t>(s / 60 % 60);
  timeons = static_cast<int16_t>(s % 60);
  OxAnsiColor = mode & 1;
  OxBaudRate = (mode & 2) ? 1200 : 2400;

  pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
  OxCommOpen(1);
  OxCommSetPort(OxBaudRate, 8, 0, 1);
  // Half of the input arrives at once, the rest a little later; then the
  // line drops, which is the only way this session may end.
  size_t half = bytes.size() / 2;
  caller.type(bytes.substr(0, half));
  caller.type(bytes.substr(half), 300);
  caller.hang_up(kHangUpAt);

  int code = pc::testing::exit_code_of([&] {
    if (mode & 4) OxDetectANSI();
    if (mode & 8) OxDetectRIPScrip();
    for (;;) {
      if (mode & 16) {
        int key = OxGetch();
        check(key >= 0 && key <= 255);
      } else {
        std::unique_ptr<char[]> line(new char[line_size ? line_size : 1]);
        OxGets(line_size ? line.get() : nullptr, line_size);
      }
    }
  });
  check(code == 0);
  check(pc::now_ms() >= kHangUpAt);
  check(OxMinutesLeft == 60);
  check(help == 0);
  check(chat == 0);
  return 0;
}
