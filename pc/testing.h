// Test harness of the virtual PC: a fresh machine with a virtual clock, a
// scripted keyboard, and exit() turned into an exception the test catches.
#ifndef QUORBIT_PC_TESTING_H
#define QUORBIT_PC_TESTING_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace pc::testing {

// Thrown by pc::exit() while a test machine is running, after the program's
// exit handlers and the machine shutdown have run.
struct ProgramExit {
  int code;
};

// What a run of program code came to: the exit code it ended the program
// with, or -1 when it returned without ending it.
inline int exit_code_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return -1;
}

struct MachineOptions {
  Multitasker multitasker = Multitasker::kWindows;
  bool fossil = false;
  // 2026-01-05 10:00:00 UTC, a Monday: a fixed start for virtual time.
  int64_t start_epoch = 1767607200;
  std::string drive_c;  // host directory of C:, empty = current directory
  // The host's clock instead of virtual time: for what only a program
  // running in real time meets, such as the port bus's short ways, which
  // stay shut while the clock is virtual.
  bool real_clock = false;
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

// How many more requests for memory the machine grants; every one after
// them fails. reset_machine() takes the limit away again (-1: none).
void allow_allocations(int count);

// Called with every command the RIPscrip emulator runs, its handler's name
// ("RIP_LINE") and its parameter text, before the handler runs; until the
// next reset_machine().
using RipCommandWatcher = std::function<void(const char* name, const char* params)>;
void on_rip_command(RipCommandWatcher fn);

// Everything the program wrote to its DOS standard output since reset.
const std::string& console_output();
// Every line given to log_line since reset, each with its line end.
const std::string& log_output();

// ------------------------------------------------------- Caller lines ---

// A scripted caller on a COM port: what a modem line would bring, on
// either serial path (the UART model or the FOSSIL driver). Attach it
// after reset_machine(); the next reset_machine() removes it. Bytes the
// caller types reach the program only through the port, never as keys.
class CallerLine {
 public:
  // Every byte the program sent while the carrier was up, in order.
  const std::string& sent() const { return sent_; }
  void clear_sent();
  // The caller types `bytes` at the virtual time at_ms (ms since reset;
  // a time already past means now).
  void type(const std::string& bytes, int64_t at_ms = 0);
  // Once `trigger` appears in output sent after the previous match, the
  // caller types `reply`. Triggers are awaited one after the other, in
  // the order given; each fires once.
  void on_text(const std::string& trigger, const std::string& reply);
  // The carrier drops at at_ms (the caller hangs up), or comes back.
  void hang_up(int64_t at_ms = 0) { set_carrier(false, at_ms); }
  void set_carrier(bool on, int64_t at_ms = 0) { set_signal(&CallerLine::carrier_, on, at_ms); }
  // The modem hangs up as soon as the program lowers DTR.
  void hang_up_on_dtr(bool on) { hang_up_on_dtr_ = on; }
  // Modem status lines the program reads (all up at attach), changing at
  // at_ms.
  void set_cts(bool on, int64_t at_ms = 0) { set_signal(&CallerLine::cts_, on, at_ms); }
  void set_dsr(bool on, int64_t at_ms = 0) { set_signal(&CallerLine::dsr_, on, at_ms); }
  void set_ri(bool on) { ri_ = on; }
  // The caller stops reading (a TCP receive window at zero, a terminal
  // held by its user): the line takes no output, so the port's
  // transmitter stays busy until the caller reads again.
  void set_reading(bool on, int64_t at_ms = 0);

  bool carrier() {
    catch_up();
    return carrier_;
  }
  // Modem control and line format as the program last set them.
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  int32_t speed() const { return divisor_ ? 115200 / divisor_ : 0; }  // bps
  uint16_t divisor() const { return divisor_; }
  uint8_t line_control() const { return lcr_; }  // LCR bits 0-6
  // Bytes typed that the port has not taken yet (they wait in the host).
  size_t bytes_waiting() const;

 private:
  friend class CallerBackend;
  friend class ModemBackend;
  void typed(const std::string& bytes);
  void program_sent(uint8_t byte);
  void set_signal(bool CallerLine::*signal, bool on, int64_t at_ms);
  // Makes the changes behind a modem that are due by now.
  void catch_up();

  // A change of a modem line that no event announces (behind a modem).
  struct Unannounced {
    int64_t at_ms;
    bool CallerLine::*signal;
    bool on;
  };
  bool behind_modem_ = false;
  std::vector<Unannounced> unannounced_;  // in the order of at_ms
  class CallerBackend* backend_ = nullptr;
  std::string sent_;
  std::vector<std::pair<std::string, std::string>> script_;
  size_t matched_ = 0;
  bool carrier_ = true, cts_ = true, dsr_ = true, ri_ = false, reading_ = true;
  bool dtr_ = false, rts_ = false, hang_up_on_dtr_ = false;
  uint16_t divisor_ = 12;
  uint8_t lcr_ = 0x03;
};

// Puts a scripted caller on COMn (1-4) and returns it.
CallerLine& attach_caller(int com);
// The same caller behind a modem on a serial device, as the host has one:
// the machine reads its modem lines only when it looks at the line, and a
// change of DCD, CTS or DSR scheduled for later comes unannounced, as on a
// device opened with CLOCAL: no event ends the machine's idle wait for it.
// (Bytes the caller types are announced, as a readable descriptor is.)
CallerLine& attach_modem_caller(int com);
// A real descriptor (a socketpair end, a pty) as the line of COMn, used
// raw; the machine owns and closes it.
void attach_fd_line(int com, int fd);
// Opens a line as PC_COMn=spec would (a device path, tcp:, listen:, ...);
// returns "" or why it could not.
std::string attach_host_line(int com, const std::string& spec);
// The interrupt line the UART of COMn is jumpered to (default 4, 3, 4, 3).
void wire_com_irq(int com, int irq_line);

}  // namespace pc::testing

#endif  // QUORBIT_PC_TESTING_H
