// The virtual PC's state in one object, `machine`, with one reset, as a
// real PC's state is its memory and its chips' registers: every part of
// the machine keeps what it must remember in its own member here, so that
// a reader finds all of it in one place and a fresh machine (at boot, or
// a test's) is made by one call that forgets everything.
//
// Outside it stand only the bytes that program code reads inline at every
// port access and memory read (pc/port_bus.h: the UARTs' short ways, the
// interrupt flag, the pending request; pc/pc.h: the megabyte of memory)
// and the full way's table of which UART answers which ports
// (pc/uart_model.h): kept apart so that program code need not see the
// machine's insides, and set afresh by reset_machine_state too. The
// devices without state of their own (the EGA's and the PIC's ports) are
// objects of their files. The host's own records (the signals' notes,
// pc/host/) belong to the process, not the machine.
//
// For pc/ only; program code never includes this.
#ifndef QUORBIT_PC_STATE_H
#define QUORBIT_PC_STATE_H

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pc/core_internal.h"
#include "pc/graphics.h"
#include "pc/graphics_hw.h"
#include "pc/hardware.h"
#include "pc/machine.h"
#include "pc/uart_model.h"

namespace pc {

// How the machine is made: from the environment at boot, or by the test
// harness (no host lines or terminals, usually a virtual clock).
struct MachineStart {
  bool test_machine = false;
  bool virtual_clock = false;
  int64_t start_epoch = 0;  // the real-time clock at now_ms() == 0
};

// Makes a fresh machine with settings `s`: memory cleared and the BIOS
// data area, vector table and video mode 3 set up, the clock started, the
// drives at their roots, the serial and graphics hardware installed.
void reset_machine_state(const Settings& s, const MachineStart& start);

// The core (pc/core.cpp): vectors, interrupts, devices, service points,
// idle calls and the program's exit.
struct CoreState {
  InterruptHandler handlers[256] = {};
  SoftwareService services[256] = {};
  int interrupt_depth = 0;
  // Interrupt handlers run and bytes a driver took in: an idle call that
  // sees this change has woken the program, as a real HLT ends at an
  // interrupt.
  uint64_t wakeups = 0;
  std::vector<Device*> devices;
  Display* display = nullptr;
  uint32_t service_calls = 0;
  bool per_access_devices = true;  // as of the last full service point
  uint32_t last_service_tick = 0;
  int64_t last_refresh_ms = 0;
  bool in_service = false;
  // Full accesses to ports other than a UART's left before the next
  // service point (see access_point in pc/core.cpp).
  int32_t accesses_left = 0;
  int64_t next_look_ms = 0;
  // What the program said it waits for (wake_at), in machine
  // milliseconds; -1 for nothing said.
  int64_t program_wake_ms = -1;
  uint64_t idle_calls = 0;   // see idle_calls() in pc/core_internal.h
  uint64_t bytes_taken = 0;  // see note_byte_taken()
  uint32_t tick_count_reads = 0;  // reads of the tick count between refreshes
  uint8_t cga_status = 0;         // the retrace bits the CGA status port shows
  std::vector<void (*)()> exit_handlers;
  bool exiting = false;
  bool shutdown_done = false;
};

// The clock (pc/clock.cpp).
struct ClockState {
  bool virtual_clock = false;
  int64_t virtual_ms = 0;
  int64_t epoch = 0;
  double scale = 1.0;
  std::chrono::steady_clock::time_point start;
  int64_t local_offset = 0;  // seconds east of UTC at start
};

// The BIOS's own records (pc/bios.cpp); the rest of its state is in the
// BIOS data area of memory, as on a PC.
struct BiosState {
  std::deque<uint16_t> keys;  // AX values as INT 16h returns them
  PollRun empty_polls;
  bool graphics = false;      // a graphics mode is on
};

// DOS's drives and current directories (pc/files.cpp).
struct FileState {
  static constexpr int kDriveC = 2;
  std::string start_dir;
  std::string drive_root[26];  // host directory of each drive
  std::string drive_cwd[26];   // current directory below the root, '/'-separated, no leading '/'
  int current_drive = kDriveC;
};

// The DOS console's copy for the host (pc/console.cpp).
struct ConsoleState {
  std::string deferred;  // held back until the terminal is given back
};

// The graphics library (pc/graphics*.cpp).
struct GraphState {
  int result = grOk;
  bool initialised = false;
  uint8_t text_mode = 3;  // the video mode initgraph found, for closegraph
  viewporttype view{0, 0, 639, 349, 1};
  int x = 0, y = 0;  // current position, viewport coordinates
  int color = 15;
  int bkcolor = 0;
  linesettingstype line{SOLID_LINE, 0xFFFF, NORM_WIDTH};
  fillsettingstype fill{SOLID_FILL, 15};
  uint8_t user_fill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  textsettingstype text{DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
  // setusercharsize: multx, divx, multy, divy of character size 0.
  int user_size[4] = {1, 1, 1, 1};
};

// The EGA card (pc/ega.cpp): its planes, latches and registers.
struct EgaState {
  uint8_t planes[4][kEgaPlaneSize];
  uint8_t latch[4];
  uint8_t seq_index;
  uint8_t seq[5];
  uint8_t gc_index;
  uint8_t gc[9];
  bool attr_data_next;  // attribute controller flip-flop: next write is data
  uint8_t attr_index;
  uint8_t attr[21];
  uint32_t changes = 0;  // see ega_change_count
};

// The mouse driver (pc/mouse.cpp).
struct Point {
  int x = 0, y = 0;
  int buttons = 0;
};

// A press or release the program has not read yet, where it happened. A
// click whose press and release both arrive between two polls of
// function 3 (a quick click, or a busy program) is read as the two in
// turn instead of being lost; motion between them does not queue.
constexpr int kMaxUnread = 8;

struct MouseState {
  bool present = false;
  Point now;  // the latest report
  Point unread[kMaxUnread];
  int unread_count = 0;
  int hide_count = -1;  // the driver's counter: shown when it is 0
  // Polls of function 3 in a row that found nothing new, and what the
  // last one found (see poll_point in pc/mouse.cpp).
  PollRun unchanged_polls;
  int last_x = -1, last_y = -1, last_buttons = -1;
};

// One port of the FOSSIL driver (pc/fossil.cpp).
struct FossilPort {
  bool active = false;
  bool xon_flow = false;   // XOFF from the caller holds transmission
  bool cts_flow = false;   // transmission waits for CTS
  bool held = false;       // an XOFF is in force
  bool drained = false;    // the program took the last byte
  bool dtr = false, rts = false;
  std::deque<uint8_t> rx;
  PollRun refusals;        // transmits without wait refused in a row
};

// The 8259 pair (pc/pic.cpp).
struct PicController {
  uint8_t irr = 0;       // requests waiting
  uint8_t isr = 0;       // requests being served
  uint8_t imr = 0xFF;    // masked lines
  uint8_t level = 0;     // lines held high by their devices
  uint8_t base = 0;      // vector of line 0 (ICW2)
  uint8_t init_step = 0; // 0: running; 2-4: next ICW expected on the data port
  bool icw4 = false;
  bool read_isr = false; // OCW3: the command port reads ISR instead of IRR
};

struct PicState {
  static PicController at_power_on(uint8_t base, uint8_t imr) {
    PicController c;
    c.base = base;
    c.imr = imr;
    return c;
  }
  // As the BIOS leaves them: timer, keyboard, cascade and diskette on;
  // on the slave the clock, mouse, coprocessor and disk.
  PicController master = at_power_on(pic::kMasterVector, 0xB8);
  PicController slave = at_power_on(pic::kSlaveVector, 0x9D);
};

struct MachineState {
  // How the machine came to be, which its reset leaves as it is: booted
  // from the environment or made by the harness (see boot_once), and
  // whether the program asked for no local screen before it booted.
  bool booted = false;
  bool console_program = false;
  Settings settings;
  CoreState core;
  ClockState clock;
  BiosState bios;
  FileState files;
  ConsoleState console;
  GraphState graphics;
  EgaState ega;
  MouseState mouse;
  FossilPort fossil[4];
  PicState pic;
  // The UARTs of COM1-COM4 (pc/uart.cpp), made at each reset.
  std::array<std::unique_ptr<uart_model::Uart>, 4> uarts;
};

extern MachineState machine;

}  // namespace pc

#endif  // QUORBIT_PC_STATE_H
