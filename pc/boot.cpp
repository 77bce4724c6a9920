// Boot of the virtual PC: on a real run, from the environment at the first
// platform call. (A test machine is built by the harness, pc/testing/.)
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pc/core_internal.h"
#include "pc/harness.h"
#include "pc/host.h"
#include "pc/state.h"

extern char** environ;

namespace pc {

namespace {

void at_process_exit() {
  // A program that returns from main instead of calling pc::exit.
  run_exit_handlers();
  machine_shutdown();
}

}  // namespace

Harness* g_harness = nullptr;

bool test_machine_running() { return g_harness != nullptr; }
void console_program() { machine.console_program = true; }

void boot_once() {
  if (machine.booted) return;
  machine.booted = true;
  Settings s;
  std::string err = parse_settings(s, environ);
  if (!err.empty()) {
    // The lines parsed before the bad one may already say that standard
    // error is the caller's line, and the log file that it is not.
    machine_message(s, "bad machine setting %s", err.c_str());
    std::exit(1);
  }
  host::take_signals();
  reset_machine_state(s, {.test_machine = false,
                          .virtual_clock = false,
                          .start_epoch = static_cast<int64_t>(std::time(nullptr))});
  if (!machine.console_program) set_display(create_host_display(s));
  std::atexit(at_process_exit);
}


}  // namespace pc
