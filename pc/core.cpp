// The core of the virtual PC: memory, the vector table, the interrupt flag,
// the port bus, software interrupt dispatch, devices and service points,
// program exit.
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/core_internal.h"
#include "pc/machine.h"
#include "pc/testing.h"

namespace pc {

namespace {

// 1 MB plus the 64 KB that segment:offset can reach above it.
constexpr uint32_t kMemorySize = 0x110000;
uint8_t g_memory[kMemorySize];

InterruptHandler g_handlers[256];
SoftwareService g_services[256];
bool g_interrupts_on = true;
int g_interrupt_depth = 0;
// Interrupt handlers run and bytes a driver took in: an idle call that sees
// this change has woken the program, as a real HLT ends at an interrupt.
uint64_t g_wakeups = 0;
uint64_t g_idle_calls = 0;

std::vector<Device*> g_devices;
Display* g_display = nullptr;

uint32_t g_service_calls = 0;
bool g_per_access_devices = true;  // as of the last full service point
uint32_t g_last_service_tick = 0;
int64_t g_last_refresh_ms = 0;
bool g_in_service = false;

std::vector<void (*)()> g_exit_handlers;
bool g_exiting = false;
bool g_shutdown_done = false;

// Vector table entries point at the machine's own routines in the BIOS
// segment until a program installs a handler; installed handlers get an
// address in a segment of their own so that the table changes visibly.
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kHandlerSegment = 0xC800;

uint32_t linear(uint16_t seg, uint16_t off) {
  return (static_cast<uint32_t>(seg) << 4) + off;
}

bool is_ega_window(uint32_t addr) { return addr >= 0xA0000 && addr < 0xB0000; }

void write_vector_entry(int n, uint16_t seg, uint16_t off) {
  uint32_t a = static_cast<uint32_t>(n) * 4;
  g_memory[a] = off & 0xFF;
  g_memory[a + 1] = off >> 8;
  g_memory[a + 2] = seg & 0xFF;
  g_memory[a + 3] = seg >> 8;
}

}  // namespace

// ------------------------------------------------------------- Memory ----

uint8_t* mk_fp(uint16_t seg, uint16_t off) { return &g_memory[linear(seg, off)]; }

uint8_t peekb(uint16_t seg, uint16_t off) {
  if (!g_booted) boot_once();
  uint32_t a = linear(seg, off);
  if (is_ega_window(a)) return ega_read(a - 0xA0000);
  if (a >= 0x46C && a < 0x470) {
    // The tick count is kept current at service points; a program that
    // spins on it without other platform calls sees it move every 16th
    // read (with a real clock; a virtual one costs nothing to read).
    static uint32_t reads = 0;
    if (g_virtual || (++reads & 15) == 0) refresh_tick_count();
  }
  return g_memory[a];
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  if (!g_booted) boot_once();
  uint32_t a = linear(seg, off);
  if (is_ega_window(a)) {
    ega_write(a - 0xA0000, value);
    return;
  }
  g_memory[a] = value;
}

uint16_t peek(uint16_t seg, uint16_t off) {
  return static_cast<uint16_t>(peekb(seg, off) | (peekb(seg, off + 1) << 8));
}

void poke(uint16_t seg, uint16_t off, uint16_t value) {
  pokeb(seg, off, value & 0xFF);
  pokeb(seg, off + 1, value >> 8);
}

// ------------------------------------------------- Vectors, interrupts ---

InterruptHandler getvect(int n) {
  if (!g_booted) boot_once();
  return g_handlers[n & 0xFF];
}

void setvect(int n, InterruptHandler handler) {
  if (!g_booted) boot_once();
  n &= 0xFF;
  g_handlers[n] = handler;
  if (handler)
    write_vector_entry(n, kHandlerSegment, static_cast<uint16_t>(n * 4));
  else
    write_vector_entry(n, kBiosSegment, static_cast<uint16_t>(n * 16));
}

void set_vector_address(int n, uint16_t seg, uint16_t off) {
  g_handlers[n & 0xFF] = nullptr;
  write_vector_entry(n & 0xFF, seg, off);
}

InterruptHandler vector_handler(int n) { return g_handlers[n & 0xFF]; }

void set_software_service(int intno, SoftwareService service) {
  g_services[intno & 0xFF] = service;
}

SoftwareService software_service(int intno) { return g_services[intno & 0xFF]; }

void disable() { g_interrupts_on = false; }

void enable() {
  g_interrupts_on = true;
  deliver_interrupts();
}

bool interrupts_enabled() { return g_interrupts_on; }

void deliver_interrupts() {
  // An interrupt clears IF on entry and IRET restores it, so a handler is
  // never entered again from inside itself.
  if (!g_irq_requested) return;
  while (g_interrupts_on && g_interrupt_depth < 4) {
    int v = pic_acknowledge();
    if (v < 0) return;
    InterruptHandler h = g_handlers[v & 0xFF];
    if (!h) continue;  // the BIOS default routine: nothing to run
    g_interrupts_on = false;
    ++g_interrupt_depth;
    ++g_wakeups;
    h();
    --g_interrupt_depth;
    g_interrupts_on = true;
  }
}

// --------------------------------------------------------------- Ports ---

uint8_t inportb(uint16_t port) {
  if (!g_booted) boot_once();
  service_point(false);
  uint8_t value = 0xFF;
  for (Device* d : g_devices)
    if (d->port_in(port, value)) return value;
  if (port == 0x3DA) {
    // CGA status: alternate retrace bits so that retrace waits finish.
    static uint8_t toggle = 0;
    toggle ^= 0x09;
    return toggle;
  }
  return 0xFF;
}

void outportb(uint16_t port, uint8_t value) {
  if (!g_booted) boot_once();
  service_point(false);
  for (Device* d : g_devices)
    if (d->port_out(port, value)) return;
}

// ------------------------------------------------------------ Devices ----

void attach_device(Device* device) {
  g_per_access_devices = true;
  if (std::find(g_devices.begin(), g_devices.end(), device) == g_devices.end())
    g_devices.push_back(device);
}

void detach_device(Device* device) {
  g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), device), g_devices.end());
}

const std::vector<Device*>& devices() { return g_devices; }

void set_display(Display* display) {
  if (g_display) detach_device(g_display);
  g_display = display;
  if (display) attach_device(display);
}

Display* display() { return g_display; }

void service_point(bool host_due) {
  if (g_in_service) return;
  ++g_service_calls;
  // With a real clock, most port accesses find nothing to do: the clock
  // is read every 16th time (a vDSO call), no request waits at the PIC,
  // and no device has work at every access.
  bool clock_due = g_virtual || (g_service_calls & 15) == 0;
  if (!host_due && !clock_due && !g_irq_requested && !g_per_access_devices) return;
  g_in_service = true;
  if (clock_due) {
    run_due_events();
    uint32_t tick = current_tick();
    if (tick != g_last_service_tick) {
      g_last_service_tick = tick;
      refresh_tick_count();
      host_due = true;
    }
  }
  if ((g_service_calls & 255) == 0) host_due = true;
  bool per_access = false;
  for (size_t i = 0; i < g_devices.size(); ++i) {
    Device* d = g_devices[i];
    if (host_due || d->per_access_service) d->service(host_due);
    per_access |= d->per_access_service;
  }
  g_per_access_devices = per_access;
  g_in_service = false;
  deliver_interrupts();
  if (g_display && (clock_due || host_due)) {
    int64_t now = now_ms();
    if (now - g_last_refresh_ms >= 50) {
      g_last_refresh_ms = now;
      g_display->refresh(false);
    }
  }
}

bool any_input_pending() {
  if (key_waiting()) return true;
  for (Device* d : g_devices)
    if (d->input_pending()) return true;
  return false;
}

void note_wakeup() { ++g_wakeups; }

uint64_t idle_calls() { return g_idle_calls; }

void idle_until(int64_t deadline_ms, bool through_input) {
  ++g_idle_calls;
  uint64_t wakeups = g_wakeups;
  service_point(true);
  if (g_display) {
    g_last_refresh_ms = now_ms();
    g_display->refresh(true);
  }
  for (Device* d : g_devices) d->send_output();
  // The look at the host just now may have brought in a key the program
  // already holds in its own buffer: sleeping to the next tick would leave
  // the caller waiting for the echo.
  if (!through_input && (g_wakeups != wakeups || any_input_pending())) return;

  int64_t now = now_ms();
  int64_t next_tick = next_tick_ms(now);
  int64_t until = std::min(deadline_ms, next_tick);
  int64_t event = next_event_ms();
  if (event >= 0) until = std::min(until, std::max(event, now));

  std::vector<pollfd> fds;
  std::vector<Device*> owners;
  for (Device* d : g_devices) {
    short events = 0;
    int fd = d->poll_fd(events);
    if (fd >= 0) {
      fds.push_back(pollfd{fd, events, 0});
      owners.push_back(d);
    }
  }
  int timeout = 0;
  if (!clock_is_virtual()) timeout = real_timeout_ms(until - now);
  int n = ::poll(fds.data(), fds.size(), timeout);
  if (n > 0) {
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) owners[i]->poll_ready(fds[i].revents);
  } else if (clock_is_virtual() && until > now) {
    advance_clock(until - now);
  }
  service_point(true);
}

void idle() { idle_until(now_ms() + 55); }

void poll_idle(bool through_input) {
  uint64_t calls = g_idle_calls;
  idle_until(now_ms() + 55, through_input);
  g_idle_calls = calls;
}

// --------------------------------------------------------------- Exit ----

void atexit(void (*handler)()) { g_exit_handlers.push_back(handler); }

void machine_shutdown() {
  if (g_shutdown_done) return;
  g_shutdown_done = true;
  for (size_t i = 0; i < g_devices.size(); ++i) g_devices[i]->flush();
  if (g_display) {
    g_display->refresh(true);
    g_display->suspend();
  }
  flush_deferred_stdout();
}

void run_exit_handlers() {
  while (!g_exit_handlers.empty()) {
    void (*h)() = g_exit_handlers.back();
    g_exit_handlers.pop_back();
    h();
  }
}

[[noreturn]] void exit(int code) {
  if (!g_exiting) {
    g_exiting = true;
    run_exit_handlers();
  }
  machine_shutdown();
  if (test_machine_running()) throw testing::ProgramExit{code};
  std::fflush(nullptr);
  std::exit(code);
}

// -------------------------------------------------------------- Boot -----

void reset_core() {
  // The first boot finds the memory zero already (static storage): not
  // clearing it leaves the pages a program never touches unmapped, and a
  // door that uses little of its megabyte keeps a small resident size.
  static bool first = true;
  if (!first) std::memset(g_memory, 0, sizeof g_memory);
  first = false;
  for (int n = 0; n < 256; ++n) {
    g_handlers[n] = nullptr;
    g_services[n] = nullptr;
    write_vector_entry(n, kBiosSegment, static_cast<uint16_t>(n * 16));
  }
  g_interrupts_on = true;
  g_interrupt_depth = 0;
  g_devices.clear();
  g_display = nullptr;
  g_service_calls = 0;
  g_per_access_devices = true;
  g_last_service_tick = 0;
  g_last_refresh_ms = 0;
  g_in_service = false;
  g_exit_handlers.clear();
  g_exiting = false;
  g_shutdown_done = false;
}

}  // namespace pc
