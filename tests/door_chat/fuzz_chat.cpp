// Arbitrary bytes from the caller and arbitrary keys from the sysop in
// chat. In the split screen nothing written leaves its pane (the divider
// and the rows below stay, column 80 stays blank); either chat ends on the
// sysop's ESC, and no buffer is overrun.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/hardware.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace {

constexpr int64_t kEscAt = 1000;

void check(bool ok) {
  if (!ok) std::abort();
}

bool panes_kept = true;

void look_at_panes() {
  const uint8_t* screen = pc::text_memory();
  auto ch = [screen](int row, int column) { return screen[((row - 1) * 80 + column - 1) * 2]; };
  for (int column = 1; column <= 80; ++column) {
    bool title = column >= 33 && column <= 45;
    if (!title && ch(11, column) != 0xCD) panes_kept = false;
    if (ch(22, column) != ' ' || ch(23, column) != ' ') panes_kept = false;
  }
  for (int row = 1; row <= 21; ++row)
    if (row != 11 && ch(row, 80) != ' ') panes_kept = false;
  if (UICursorRow() == 11 || UICursorRow() > 21) panes_kept = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const size_t split = data[1] * size / 256;
  std::string from_caller(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string from_sysop = from_caller.substr(0, split < from_caller.size() ? split : from_caller.size());
  from_caller.erase(0, from_sysop.size());

  OxCommClose();
  reset_program();
  detect_multitasker();
  UIInitialize();
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  static OXANSIEMULATORCLASS* emulator = nullptr;
  if (!emulator) emulator = new OXANSIEMULATORCLASS();
  Terminal = emulator;
  long s = seconds_since_midnight();
  timeonh = static_cast<int16_t>(s / 3600);
  timeonm = static_cast<int16_t>(s / 60 % 60);
  timeons = static_cast<int16_t>(s % 60);
  OxAnsiColor = mode & 1;
  OxBaudRate = 2400;
  pc::testing::CallerLine& caller = pc::testing::attach_caller(1);
  OxCommOpen(1);
  OxCommSetPort(OxBaudRate, 8, 0, 1);

  // The caller's bytes in two bursts; the sysop's keys in between, with
  // high bytes standing for keys without a character (but no F9, which
  // would end the program, and no Alt+D or ESC before the end).
  size_t half = from_caller.size() / 2;
  caller.type(from_caller.substr(0, half), 100);
  caller.type(from_caller.substr(half), 600);
  // A transmit held by the caller's XOFF waits, as it should, until the
  // caller releases it or hangs up: the caller's last word is an XON, so
  // that a hold does not outlast the run and the sysop's ESC is read.
  caller.type("\x11", kEscAt - 50);
  for (size_t i = 0; i < from_sysop.size(); ++i) {
    int key = static_cast<unsigned char>(from_sysop[i]);
    if (key == 27 || key == 0) continue;
    if (key >= 0xF0) key = pc::key::kF1 + (key & 0x0F);  // F1-F10, Home...
    if (key == pc::key::kF9) continue;
    pc::testing::script_key(key, 300 + static_cast<int64_t>(i % 256));
  }
  panes_kept = true;
  if (OxAnsiColor) pc::testing::at_time(kEscAt - 100, look_at_panes);
  pc::testing::script_key(27, kEscAt);

  check(pc::testing::exit_code_of(chat_session) == -1);
  check(chat == 0);
  check(panes_kept);
  OxCommClose();
  return 0;
}
