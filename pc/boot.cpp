// Boot of the virtual PC: on a real run, from the environment at the first
// platform call; in tests, a fresh machine from testing::reset_machine.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pc/core_internal.h"
#include "pc/testing.h"

extern char** environ;

namespace pc {

bool g_booted = false;

namespace {

bool g_test_machine = false;
bool g_console_program = false;

void at_process_exit() {
  // A program that returns from main instead of calling pc::exit.
  run_exit_handlers();
  machine_shutdown();
}

}  // namespace

void set_settings(const Settings& s);

bool test_machine_running() { return g_test_machine; }
void console_program() { g_console_program = true; }
void set_test_machine(bool on) { g_test_machine = on; }

void boot_once() {
  if (g_booted) return;
  g_booted = true;
  Settings s;
  std::string err = parse_settings(s, environ);
  if (!err.empty()) {
    // The lines parsed before the bad one may already say that standard
    // error is the caller's line; the message is the sysop's only.
    if (!is_callers_line(2, s)) std::fprintf(stderr, "Quorbit: bad machine setting %s\n", err.c_str());
    std::exit(1);
  }
  set_settings(s);
  std::signal(SIGPIPE, SIG_IGN);
  reset_core();
  reset_clock(false, static_cast<int64_t>(std::time(nullptr)), s.clock_scale);
  reset_bios();
  reset_files(s);
  reset_console();
  install_serial_hardware(s, false);
  install_graphics_hardware(s, false);
  if (!g_console_program) set_display(create_host_display(s));
  std::atexit(at_process_exit);
}

namespace testing {

void reset_machine(const MachineOptions& options) {
  g_booted = true;
  set_test_machine(true);
  Settings s;
  s.multitasker = options.multitasker;
  s.fossil = options.fossil;
  s.display = DisplayKind::kNone;
  if (!options.drive_c.empty()) s.drive[2] = options.drive_c;
  set_settings(s);
  std::signal(SIGPIPE, SIG_IGN);
  reset_core();
  reset_clock(true, options.start_epoch, 1.0);
  reset_bios();
  reset_files(s);
  reset_console();
  install_serial_hardware(s, true);
  install_graphics_hardware(s, true);
}

std::string screen_row(int row) {
  const uint8_t* t = text_memory();
  std::string s(80, ' ');
  if (row < 1 || row > 25) return s;
  for (int c = 0; c < 80; ++c) s[c] = static_cast<char>(t[((row - 1) * 80 + c) * 2]);
  return s;
}

uint8_t screen_attr(int row, int column) {
  if (row < 1 || row > 25 || column < 1 || column > 80) return 0;
  return text_memory()[((row - 1) * 80 + column - 1) * 2 + 1];
}

}  // namespace testing

}  // namespace pc
