// Inside the virtual PC: how its devices plug into the core. Program code
// never includes this; it is for pc/ and pc/host/ (and tests of pc/).
#ifndef QUORBIT_PC_MACHINE_H
#define QUORBIT_PC_MACHINE_H

#include <cstdint>
#include <string>

#include "pc/pc.h"

namespace pc {

// ------------------------------------------------------------ Settings ---

enum class Multitasker { kNone, kDesqview, kWindows, kOs2 };
enum class DisplayKind { kTty, kWindow, kNone };

// The machine's settings, read once from the environment (design table:
// PC_COM1..4, PC_FOSSIL, PC_MULTITASKER, PC_DRIVE_X, PC_DISPLAY,
// PC_SNAPSHOT, PC_CLOCK_SCALE). A malformed value ends the program with a
// message that names the variable.
struct Settings {
  std::string com[4];          // line specs, "none" when unset
  bool fossil = false;
  Multitasker multitasker = Multitasker::kWindows;
  std::string drive[26];       // host directory per drive; empty = unset
  DisplayKind display = DisplayKind::kNone;
  bool display_set = false;    // PC_DISPLAY was given explicitly
  std::string snapshot;        // PNG file name, empty = none
  double clock_scale = 1.0;    // real seconds are multiplied by this
  std::string log;             // the sysop's log file, an absolute host path; empty = none
};
const Settings& settings();
// Parses one environment; returns "" or the error message. Exposed for tests.
std::string parse_settings(Settings& out, const char* const* envp);

// ------------------------------------------------------------- Devices ---

// A device on the port bus or a host source. The core calls service() at
// every platform call that may deliver interrupts (port access, tick read,
// keyboard poll, idle), so a device moves host input into its model there.
// `host_due` is true when the core wants the device to look at the host
// (a system call); otherwise it should only do cheap model work.
class Device {
 public:
  virtual ~Device() = default;
  // Port access: return true when the port belongs to this device.
  virtual bool port_in(uint16_t port, uint8_t& value) { return false; }
  virtual bool port_out(uint16_t port, uint8_t value) { return false; }
  // A device that does not override service() is called from then on
  // only when the host is due (the default clears per_access_service the
  // first time it runs), so port accesses stay cheap.
  virtual void service(bool host_due) { per_access_service = false; }
  // The machine is about to wait, or the wait ended before it began: what
  // the program wrote goes to the host now.
  virtual void send_output() {}
  // Host descriptor to wait on in idle(), or -1. `events` as for poll().
  virtual int poll_fd(short& events) { return -1; }
  // How long idle() may sleep before the device must look at the host
  // again, in milliseconds, or -1 for no limit: for a change that no
  // descriptor reports (a modem's status lines).
  virtual int64_t look_within_ms() { return -1; }
  // Called after poll() reported the descriptor ready.
  virtual void poll_ready(short revents) {}
  // A second descriptor to wait on, for writing, while output waits for
  // room there (a line that reads one descriptor and writes another), or
  // -1; output_ready() when poll() says there is room.
  virtual int output_fd() { return -1; }
  virtual void output_ready() {}
  // True when input is waiting in the model or the backend without
  // needing a system call (idle() then returns at once).
  virtual bool input_pending() { return false; }
  // Deliver everything buffered to the host before the program ends.
  virtual void flush() {}
  // Writes what the program has written to the host, waiting a few
  // milliseconds at most for the host to take it; returns how many bytes
  // are still waiting.
  virtual size_t deliver_output() { return 0; }

  // False: service() is called only when the host is due, not at every
  // port access (for devices whose model work happens in their own port
  // accesses).
  bool per_access_service = true;
};

void attach_device(Device* device);
void detach_device(Device* device);

// Interrupt request lines 0-15 into the 8259 pair. The PIC model (pc/pic)
// keeps masks, in-service bits and end-of-interrupt; the core calls the
// vector's handler when a request is let through and interrupts are on.
void raise_irq(int line);
void lower_irq(int line);
// Called by the PIC model to find the handler; nullptr when none.
InterruptHandler vector_handler(int n);

// A service for a software interrupt, installed by a device (FOSSIL on 14h,
// mouse on 33h). Returns false when the function is not served.
using SoftwareService = bool (*)(REGS& regs);
void set_software_service(int intno, SoftwareService service);

// --------------------------------------------------------- Local screen --

// The sysop's screen and keyboard. A display backend draws text video
// memory (or the graphics screen) and feeds keys with push_key().
class Display : public Device {
 public:
  // Draw what changed. `force` after an idle point or at exit.
  virtual void refresh(bool force) = 0;
  // Give the terminal back for a shell / take it again.
  virtual void suspend() {}
  virtual void resume() {}
  virtual void bell() {}
  // True when this display has a real local terminal (shell possible).
  virtual bool has_terminal() const { return false; }
  // True while keys can come from this display.
  virtual bool has_keyboard() const { return true; }
  // Text to be printed on the host's stdout after the terminal has been
  // given back (when stdout is the terminal the screen is drawn on).
  virtual bool defers_stdout() const { return false; }
  // The program's title (set_title), for a display that has a title bar.
  virtual void set_title(const char* title) {}
};
void set_display(Display* display);
Display* display();

// BIOS keyboard buffer: key codes as INT 16h gives them, AX = scan << 8 |
// ascii. push_key takes the program's code: 1-255, or 256 + scan code.
void push_key(int code);
bool key_waiting();

// Video state kept by the BIOS model.
uint8_t video_mode();
int cursor_row();     // 0-based, page 0
int cursor_column();
bool cursor_visible();
// The 4000 bytes of the text screen at B800:0000 (or B000:0000 in mode 7).
const uint8_t* text_memory();
// Set by the graphics library while a graphics mode is on.
void set_graphics_active(bool on);
bool graphics_active();

// EGA hooks: the graphics model (pc/ega) serves the A000h window and the
// graphics controller / sequencer ports; the core forwards to these.
uint8_t ega_read(uint32_t offset);
void ega_write(uint32_t offset, uint8_t value);

// ------------------------------------------------------------- Clock -----

// Milliseconds on the machine's clock (real or virtual) since start.
int64_t now_ms();
// Real-time clock epoch in seconds at now_ms() == 0.
int64_t epoch_seconds();
bool clock_is_virtual();
// With a virtual clock: move it forward (tests, and idle() when nothing
// can arrive).
void advance_clock(int64_t milliseconds);

// Machine shutdown: flush devices, final refresh, give the terminal back.
void machine_shutdown();

}  // namespace pc


namespace pc {

// ------------------------------------------------ Hardware at boot -------
// Each is defined by the file that owns that hardware; the core calls them
// once at boot and again from testing::reset_machine (test_machine true:
// no host lines or terminals are opened).

// UART models at COM1-COM4, the 8259 pair, the FOSSIL driver when
// settings().fossil; on a real machine also the host lines of PC_COMn.
void install_serial_hardware(const Settings& s, bool test_machine);
// The EGA planar model, the graphics library state and the mouse driver.
void install_graphics_hardware(const Settings& s, bool test_machine);
// The sysop's screen: a terminal or window backend, or nullptr (headless).
// create_host_display (pc/host/display.cpp) picks one by PC_DISPLAY;
// create_window_display (pc/host/window.cpp) is the SDL2 window.
Display* create_host_display(const Settings& s);
Display* create_window_display(const Settings& s);

// The PIC's answer to an interrupt acknowledge: the vector of the request
// to serve now (its in-service bit set), or -1.
int pic_acknowledge();

// Core service point: devices look at the host when due, pending
// interrupts are delivered, the display is refreshed every 50 ms. Called
// by port accesses, tick reads, keyboard polls and idle().
void service_point(bool host_due);

}  // namespace pc

#endif  // QUORBIT_PC_MACHINE_H
