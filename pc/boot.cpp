// Boot of the virtual PC: on a real run, from the environment at the first
// platform call. (A test machine is built by the harness, pc/testing/.)
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pc/core_internal.h"
#include "pc/harness.h"
#include "pc/host.h"

extern char** environ;

namespace pc {

bool g_booted = false;

namespace {

bool g_console_program = false;

void at_process_exit() {
  // A program that returns from main instead of calling pc::exit.
  run_exit_handlers();
  machine_shutdown();
}

}  // namespace

void set_settings(const Settings& s);

Harness* g_harness = nullptr;

bool test_machine_running() { return g_harness != nullptr; }
void console_program() { g_console_program = true; }

void boot_once() {
  if (g_booted) return;
  g_booted = true;
  Settings s;
  std::string err = parse_settings(s, environ);
  if (!err.empty()) {
    // The lines parsed before the bad one may already say that standard
    // error is the caller's line, and the log file that it is not.
    machine_message(s, "bad machine setting %s", err.c_str());
    std::exit(1);
  }
  set_settings(s);
  host::take_signals();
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


}  // namespace pc
