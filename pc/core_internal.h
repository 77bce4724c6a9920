// Functions shared between the files of the virtual PC's core.
#ifndef QUORBIT_PC_CORE_INTERNAL_H
#define QUORBIT_PC_CORE_INTERNAL_H

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

// Boots the machine from the environment on first use (a test machine
// made by reset_machine counts as booted).
void boot_once();

// Each part's reset, which reset_machine_state (pc/state.h) calls.
struct MachineStart;
void reset_core();
void reset_clock(const MachineStart& start, double scale);
void reset_bios();
void reset_files(const Settings& s);

// True while the PIC holds a request (pc/pic.cpp): interrupts may be due.
using bus::g_irq_requested;
// The next port access is a service point: for an interrupt request, which
// is to be delivered there.
void service_soon();

// Clock helpers.
uint32_t current_tick();           // ticks since midnight, without service
void refresh_tick_count();         // writes it into 0040:006C
int64_t next_tick_ms(int64_t now);
int real_timeout_ms(int64_t machine_ms);
void run_due_events();
int64_t next_event_ms();           // -1 when no scripted event waits

// The service point of a program's poll for a key: the host is looked at
// when it is due, as at any service point; with a virtual clock, which
// stands still between idle calls, at every poll.
void input_poll_point();

// A harness (pc/harness.h) runs this machine: no host lines, no display.
bool test_machine_running();

void set_vector_address(int n, uint16_t seg, uint16_t off);
const std::vector<Device*>& devices();
bool any_input_pending();
// Waits for the host until the deadline or the next tick. Pending input
// ends the wait at once, unless `through_input`: plain waiting, which a
// key nobody reads yet must not turn into a spin.
void idle_until(int64_t deadline_ms, bool through_input = false);
// A driver took input into a buffer of its own: the current idle call, if
// any, ends as an interrupt would end it.
void note_wakeup();
// How many idle calls the program has made. A device that gives up the
// processor after a run of fruitless polls counts a run only between two
// of them: a program that idles on its own between polls is waiting
// politely, and an extra sleep there would hold back a key it already has.
uint64_t idle_calls();
// Bytes the program has taken from the caller (the UART's receiver, the
// FOSSIL driver's buffer). A program that works through the caller's keys
// polls the keyboard between them: those polls are no fruitless run, and a
// backlog of keys goes at the program's own pace, not a few a tick.
void note_byte_taken();
// Changes whenever either of the two does (both only grow).
uint64_t poll_run_mark();
// The machine's own sleep after such a run, up to the next tick; it is not
// counted as the program's idle call, so the runs of other devices go on.
void poll_idle(bool through_input);

// One device's run of fruitless polls (no key, the same status, the mouse
// where it was), counted since the program's last idle call or the last
// byte it took from the caller.
class PollRun {
 public:
  void add() {
    restart_if_idled();
    ++count_;
  }
  void reset() { count_ = 0; }
  bool reached(int limit) {
    restart_if_idled();
    return count_ >= limit;
  }

 private:
  void restart_if_idled() {
    uint64_t now = poll_run_mark();
    if (now != mark_) {
      mark_ = now;
      count_ = 0;
    }
  }
  int count_ = 0;
  uint64_t mark_ = 0;
};

void flush_deferred_stdout();
void run_exit_handlers();

// BIOS services.
void int10(REGS& r);
void int16(REGS& r);
void int21(REGS& r);
void int2f(REGS& r);
void int15(REGS& r);
SoftwareService software_service(int intno);

// The sysop's log file (pc/log.cpp). Why a PC_LOG file cannot be
// appended to, or "" when it can.
std::string check_log_file(const std::string& path);
void append_log_line(const std::string& path, const std::string& line);
// A message of the machine itself, "Quorbit: " and the text: on standard
// error unless that is the caller's line, and in the log file of `s`.
void machine_message(const Settings& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The caller's lines among the host's descriptors (pc/host/tty_line.cpp):
// nothing meant for the sysop may be written to them.
bool is_callers_line(int fd, const Settings& s);
// True when two descriptors are one terminal (also through /dev/tty) or
// one file, pipe or socket.
bool same_host_file(int fd_a, int fd_b);
// Where the DOS console's copy of standard output goes: 1, else 2 when
// standard output is the caller's line, else -1 when both are.
int console_host_fd(const Settings& s);

}  // namespace pc

#endif  // QUORBIT_PC_CORE_INTERNAL_H
