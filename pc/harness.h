// Where the test harness (pc/testing/, a library only the tests link)
// takes over from the host. On a real run there is no harness and every
// call site below does the real thing; the harness's own code is not in
// the shipped programs.
#ifndef QUORBIT_PC_HARNESS_H
#define QUORBIT_PC_HARNESS_H

#include <cstddef>
#include <cstdint>

namespace pc {

class Harness {
 public:
  virtual ~Harness() = default;
  // pc::exit() after the exit handlers and the machine shutdown: the
  // program's code ends there (the harness throws to the test).
  [[noreturn]] virtual void exit(int code) = 0;
  // Scripted events by machine time: when the first is due (-1: none),
  // and running those that are due.
  virtual int64_t next_event_ms() = 0;
  virtual void run_due_events() = 0;
  // What the program wrote to its DOS standard output, which on a test
  // machine goes nowhere but to the local screen and the test.
  virtual void console_written(const char* data, size_t length) = 0;
  // A line for the host's log (log_line), with its line end.
  virtual void log_written(const char* line, size_t length) = 0;
  // The program asks the machine for `bytes` of memory: true makes the
  // request fail, as a DOS heap that has run out would.
  virtual bool refuses_allocation(size_t bytes) = 0;
  // The RIPscrip emulator is about to run a command: its handler's name
  // ("RIP_LINE") and its parameter text.
  virtual void rip_command_run(const char* name, const char* params) = 0;
};

// Set by the harness when it builds a test machine; null on a real run.
extern Harness* g_harness;

}  // namespace pc

#endif  // QUORBIT_PC_HARNESS_H
