// Fuzzes the local ANSI emulator: whatever the bytes, nothing is written
// outside the 80 x 25 cells, rows 24 and 25 change only through the
// status-line redraw, and the cursor stays in the text area.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/emulator.h"
#include "console/ui.h"
#include "door/session.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "tests/reset_program.h"

namespace {

constexpr uint32_t kScreen = 0xB8000;
constexpr uint32_t kScreenBytes = 4000;
constexpr uint32_t kBiosData = 0x400;  // the cursor lives here
constexpr uint32_t kMemory = 0x110000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_ansi: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_program();
  statusline = 1;
  UIFore = 7;
  UIBack = 0;
  uint8_t* screen = pc::mk_fp(0xB800, 0);
  for (uint32_t i = 0; i < kScreenBytes; ++i) screen[i] = static_cast<uint8_t>(i * 37 + 11);
  // The first two bytes choose where the cursor starts: anywhere on the
  // screen, the status rows included.
  int row = size > 0 ? data[0] % 25 + 1 : 1;
  int column = size > 1 ? data[1] % 80 + 1 : 1;
  UICursorMove(row, column);
  static std::vector<uint8_t> before(kMemory);  // kept: a fresh 1 MB each run costs page faults
  std::memcpy(before.data(), pc::mk_fp(0, 0), kMemory);

  OXANSIEMULATORCLASS emulator;
  for (size_t i = 2; i < size; ++i) {
    emulator.Putc(data[i]);
    if (pc::cursor_row() > 22 || pc::cursor_column() > 79) fail("cursor left the text area");
    if (UIFore < 0 || UIFore > 15 || UIBack < 0 || UIBack > 15) fail("colour out of range");
  }

  const uint8_t* now = pc::mk_fp(0, 0);
  auto same = [&](uint32_t from, uint32_t to) {
    return std::memcmp(now + from, before.data() + from, to - from) == 0;
  };
  if (!same(0, kBiosData) || !same(kBiosData + 0x100, kScreen) ||
      !same(kScreen + kScreenBytes, kMemory))
    fail("write outside the screen");
  const uint8_t* status = screen + 23 * 160;
  const uint8_t* status_before = before.data() + kScreen + 23 * 160;
  if (row <= 23 || size <= 2) {
    if (std::memcmp(status, status_before, 320) != 0) fail("status rows written");
  } else {
    // The first character found the cursor on the status rows: they were
    // cleared and redrawn, always in the status line's colours.
    for (int i = 1; i < 320; i += 2)
      if (status[i] != 0x70) fail("status rows not in 70h after the redraw");
  }
  return 0;
}
