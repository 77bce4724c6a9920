// Test harness of the virtual PC: a fresh machine with a virtual clock, a
// scripted keyboard, and exit() turned into an exception the test catches.
#ifndef QUORBIT_PC_TESTING_H
#define QUORBIT_PC_TESTING_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc::testing {

// Thrown by pc::exit() while a test machine is running, after the program's
// exit handlers and the machine shutdown have run.
struct ProgramExit {
  int code;
};

struct MachineOptions {
  Multitasker multitasker = Multitasker::kWindows;
  bool fossil = false;
  // 2026-01-05 10:00:00 UTC, a Monday: a fixed start for virtual time.
  int64_t start_epoch = 1767607200;
  std::string drive_c;  // host directory of C:, empty = current directory
};

// Builds a fresh machine: memory cleared and the BIOS data area, vector
// table and video mode 3 set up as at boot, no display (headless), no
// lines, the virtual clock at start_epoch, exit handlers cleared, and
// pc::exit() throwing ProgramExit. Call at the start of every test.
void reset_machine(const MachineOptions& options = {});

// A scripted key: at the given virtual time (ms since reset) the key code
// (1-255 or 256 + scan) enters the BIOS keyboard buffer. Keys with time 0
// are there at once.
void script_key(int code, int64_t at_ms = 0);
void script_keys(const std::string& text, int64_t at_ms = 0);

// Runs fn at the given virtual time, from inside idle()/clock reads, for
// scripted events of other kinds (a line dropping its carrier, ...).
void at_time(int64_t at_ms, std::function<void()> fn);

// What the local text screen shows: characters of one row (1-based, 80
// bytes, code page 437) and the attribute of one cell.
std::string screen_row(int row);
uint8_t screen_attr(int row, int column);

// Everything the program wrote to its DOS standard output since reset.
const std::string& console_output();

}  // namespace pc::testing

#endif  // QUORBIT_PC_TESTING_H
