// The core of the virtual PC: memory, the vector table, the interrupt flag,
// the port bus, software interrupt dispatch, devices and service points,
// program exit.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/harness.h"
#include "pc/host.h"
#include "pc/line.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "pc/uart_model.h"

namespace pc {

namespace bus {
bool g_interrupts_on = true;
}  // namespace bus

uint8_t memory_detail::g_memory[memory_detail::kMemorySize];
using memory_detail::g_memory;
using memory_detail::kMemorySize;
using memory_detail::linear;

using bus::g_interrupts_on;
using bus::g_irq_requested;

namespace {

// Handlers that enable interrupts inside themselves may nest, up to this
// many deep, as a stack of this size would allow.
constexpr int kMostNestedInterrupts = 4;
// Full accesses to ports other than a UART's between service points, while
// none is due at every access (the clock is virtual, scripted events
// falling due at any access; a device asks to be served at every access;
// an interrupt request waits to be delivered).
constexpr int32_t kAccessesPerService = 1024;
// While the program runs without idling, the host (the caller's line, the
// sysop's keyboard) is looked at once this many milliseconds, at a tick,
// and when the program asks for input; an idle call waits in poll().
constexpr int64_t kLookIntervalMs = 1;

// Vector table entries point at the machine's own routines in the BIOS
// segment until a program installs a handler; installed handlers get an
// address in a segment of their own so that the table changes visibly.
constexpr uint16_t kBiosSegment = 0xF000;
// A line that takes none of the program's output for this long is not
// waited for any more before the program blocks.
constexpr int kDeliverStallMs = 2000;
constexpr uint16_t kHandlerSegment = 0xC800;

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

namespace {

// The tick count is kept current at service points; a program that spins
// on it without other platform calls sees it move every 64th read (with a
// real clock; a virtual one costs nothing to read).
void tick_count_read() {
  if (machine.clock.virtual_clock || (++machine.core.tick_count_reads & 63) == 0) refresh_tick_count();
}

}  // namespace

uint8_t peekb(uint16_t seg, uint16_t off) {
  if (!machine.booted) boot_once();
  uint32_t a = linear(seg, off);
  if (is_ega_window(a)) return ega_read(a - 0xA0000);
  if (a >= kTicksAtSegment0 && a < kTicksAtSegment0 + 4u) tick_count_read();
  return g_memory[a];
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  if (!machine.booted) boot_once();
  uint32_t a = linear(seg, off);
  if (is_ega_window(a)) {
    ega_write(a - 0xA0000, value);
    return;
  }
  g_memory[a] = value;
}

namespace {

[[gnu::noinline]] uint16_t peek_bytes(uint16_t seg, uint16_t off) {
  return static_cast<uint16_t>(peekb(seg, off) | (peekb(seg, static_cast<uint16_t>(off + 1)) << 8));
}

}  // namespace

uint16_t peek(uint16_t seg, uint16_t off) {
  uint32_t a = linear(seg, off);
  // A word that neither touches the EGA window nor wraps at the end of the
  // segment is two bytes of memory (drivers read the tick count so, once
  // for every byte they send).
  if (!machine.booted || off == 0xFFFF || (a + 1 >= 0xA0000 && a < 0xB0000)) return peek_bytes(seg, off);
  if (a + 1 >= kTicksAtSegment0 && a < kTicksAtSegment0 + 4u) tick_count_read();
  return static_cast<uint16_t>(g_memory[a] | (g_memory[a + 1] << 8));
}

void poke(uint16_t seg, uint16_t off, uint16_t value) {
  pokeb(seg, off, value & 0xFF);
  pokeb(seg, off + 1, value >> 8);
}

// ------------------------------------------------- Vectors, interrupts ---

InterruptHandler getvect(int n) {
  if (!machine.booted) boot_once();
  return machine.core.handlers[n & 0xFF];
}

void setvect(int n, InterruptHandler handler) {
  if (!machine.booted) boot_once();
  n &= 0xFF;
  machine.core.handlers[n] = handler;
  if (handler)
    write_vector_entry(n, kHandlerSegment, static_cast<uint16_t>(n * 4));
  else
    write_vector_entry(n, kBiosSegment, static_cast<uint16_t>(n * 16));
}

void set_vector_address(int n, uint16_t seg, uint16_t off) {
  machine.core.handlers[n & 0xFF] = nullptr;
  write_vector_entry(n & 0xFF, seg, off);
}

InterruptHandler vector_handler(int n) { return machine.core.handlers[n & 0xFF]; }

void set_software_service(int intno, SoftwareService service) {
  machine.core.services[intno & 0xFF] = service;
}

SoftwareService software_service(int intno) { return machine.core.services[intno & 0xFF]; }

void deliver_interrupts() {
  // An interrupt clears IF on entry and IRET restores it, so a handler is
  // never entered again from inside itself.
  if (!g_irq_requested) return;
  while (g_interrupts_on && machine.core.interrupt_depth < kMostNestedInterrupts) {
    int v = pic_acknowledge();
    if (v < 0) return;
    InterruptHandler h = machine.core.handlers[v & 0xFF];
    if (!h) continue;  // the BIOS default routine: nothing to run
    g_interrupts_on = false;
    ++machine.core.interrupt_depth;
    ++machine.core.wakeups;
    h();
    assert(machine.core.interrupt_depth > 0 && machine.core.interrupt_depth <= kMostNestedInterrupts);
    --machine.core.interrupt_depth;
    g_interrupts_on = true;
  }
}

// --------------------------------------------------------------- Ports ---

namespace {

[[gnu::noinline]] void full_access_point() {
  if (!machine.booted) boot_once();
  service_point(false);
}

// A UART's full access is a service point: the short ways count nothing,
// so it is where the machine is served while a driver sends (every so
// many bytes, as the line opens its put area) or polls (at the end of
// each run of polls). Any other port counts down to one. While an
// interrupt request waits, the count stays at zero (service_soon and the
// end of service_point see to it), so the count alone says when.
inline void access_point(bool uart) {
  assert(!g_irq_requested || machine.core.accesses_left <= 0);
  if (uart || --machine.core.accesses_left < 0) full_access_point();
}

}  // namespace

namespace {

// Devices other than the UARTs (which answer no port here), in the
// order they were attached.
[[gnu::noinline]] uint8_t inportb_rest(uint16_t port) {
  uint8_t value = 0xFF;
  for (Device* d : machine.core.devices)
    if (d->port_in(port, value)) return value;
  if (port == 0x3DA) {
    // CGA status: alternate retrace bits so that retrace waits finish.
    machine.core.cga_status ^= 0x09;
    return machine.core.cga_status;
  }
  return 0xFF;
}

[[gnu::noinline]] void outportb_rest(uint16_t port, uint8_t value) {
  for (Device* d : machine.core.devices)
    if (d->port_out(port, value)) return;
}

}  // namespace

// The UARTs are asked first and directly, not as devices in the list: a
// driver reaches them several times for every byte it sends. Their short
// ways are inline (pc/port_bus.h); this is the full way, where a service
// point may be due or an interrupt waits.
uint8_t bus::inportb_full(uint16_t port) {
  uart_model::Uart* u = uart_model::uart_at(port);
  access_point(u != nullptr);
  if (u) return u->read_port(port & 7u);
  return inportb_rest(port);
}

void bus::outportb_full(uint16_t port, uint8_t value) {
  uart_model::Uart* u = uart_model::uart_at(port);
  access_point(u != nullptr);
  if (u)
    u->write_port(port & 7u, value);
  else
    outportb_rest(port, value);
}

void service_soon() {
  machine.core.accesses_left = 0;
  uart_model::open_short_ways(false);
}

// ------------------------------------------------------------ Devices ----

void attach_device(Device* device) {
  machine.core.per_access_devices = true;
  service_soon();
  if (std::find(machine.core.devices.begin(), machine.core.devices.end(), device) == machine.core.devices.end())
    machine.core.devices.push_back(device);
}

void detach_device(Device* device) {
  machine.core.devices.erase(std::remove(machine.core.devices.begin(), machine.core.devices.end(), device), machine.core.devices.end());
}

const std::vector<Device*>& devices() { return machine.core.devices; }

void set_display(Display* display) {
  if (machine.core.display) detach_device(machine.core.display);
  machine.core.display = display;
  if (display) attach_device(display);
}

Display* display() { return machine.core.display; }

void service_point(bool host_due) {
  if (machine.core.in_service) return;
  ++machine.core.service_calls;
  machine.core.in_service = true;
  int64_t now = now_ms();
  run_due_events();
  uint32_t tick = current_tick();
  if (tick != machine.core.last_service_tick) {
    machine.core.last_service_tick = tick;
    refresh_tick_count();
    host_due = true;
  }
  if (machine.clock.virtual_clock) {
    // Virtual time stands still between idle calls: the host is looked
    // at every so many service points instead.
    if ((machine.core.service_calls & 255) == 0) host_due = true;
  } else if (now >= machine.core.next_look_ms) {
    host_due = true;
  }
  if (host_due) machine.core.next_look_ms = now + kLookIntervalMs;
  bool per_access = false;
  for (size_t i = 0; i < machine.core.devices.size(); ++i) {
    Device* d = machine.core.devices[i];
    if (host_due || d->per_access_service) d->service(host_due);
    per_access |= d->per_access_service;
  }
  machine.core.per_access_devices = per_access;
  machine.core.in_service = false;
  deliver_interrupts();
  // A request that could not be delivered (interrupts off, a handler
  // still in service) is tried again at every access.
  bool every_access = machine.clock.virtual_clock || per_access || g_irq_requested;
  machine.core.accesses_left = every_access ? 0 : kAccessesPerService;
  uart_model::open_short_ways(!every_access);
  if (machine.core.display && now - machine.core.last_refresh_ms >= 50) {
    machine.core.last_refresh_ms = now;
    machine.core.display->refresh(false);
  }
}

void input_poll_point() { service_point(machine.clock.virtual_clock); }

bool any_input_pending() {
  if (key_waiting()) return true;
  for (Device* d : machine.core.devices)
    if (d->input_pending()) return true;
  return false;
}

void note_wakeup() { ++machine.core.wakeups; }

uint64_t idle_calls() { return machine.core.idle_calls; }
void note_byte_taken() { ++machine.core.bytes_taken; }
uint64_t poll_run_mark() { return machine.core.idle_calls + machine.core.bytes_taken; }

namespace {

// Where the program's idle call ends when nothing arrives: the deadline
// it gave, else the next tick, which it might be watching.
int64_t program_wake_ms() {
  int64_t now = now_ms();
  int64_t wake = machine.core.program_wake_ms;
  machine.core.program_wake_ms = -1;
  return wake > now ? wake : next_tick_ms(now);
}

}  // namespace

void wake_at(long time_value) {
  machine.core.program_wake_ms = (static_cast<int64_t>(time_value) - epoch_seconds()) * 1000;
}

namespace {

// An idle call's wait, counted or not (see idle_calls).
void idle_wait(int64_t deadline_ms, bool through_input) {
  uint64_t wakeups = machine.core.wakeups;
  service_point(true);
  if (machine.core.display) {
    machine.core.last_refresh_ms = now_ms();
    machine.core.display->refresh(true);
  }
  for (Device* d : machine.core.devices) d->send_output();
  // The look at the host just now may have brought in a key the program
  // already holds in its own buffer: sleeping to the next tick would leave
  // the caller waiting for the echo.
  if (!through_input && (machine.core.wakeups != wakeups || any_input_pending())) return;

  int64_t now = now_ms();
  int64_t until = deadline_ms;
  int64_t event = next_event_ms();
  if (event >= 0) until = std::min(until, std::max(event, now));

  std::vector<host::Waiting> waiting;
  std::vector<Device*> owners;
  for (Device* d : machine.core.devices) {
    // A change no descriptor reports is seen at the look that follows
    // the wait: the wait is no longer than the device allows.
    int64_t within = d->look_within_ms();
    if (within >= 0) until = std::min(until, now + within);
    short events = 0;
    int fd = d->poll_fd(events);
    if (fd >= 0) {
      waiting.push_back({.fd = fd, .events = events, .for_room = false});
      owners.push_back(d);
    } else if (d == machine.core.display && machine.core.display->has_keyboard()) {
      // A local screen with no descriptor to wait on (a window on a
      // display server that gives none, a terminal lent to a shell) is
      // looked at every tick, or its keys would wait for the deadline.
      until = std::min(until, next_tick_ms(now));
    }
  }
  // Output that the host had no room for yet wakes the wait when it has:
  // the wait may be long, and the caller is owed those bytes now.
  for (Device* d : machine.core.devices) {
    int fd = d->output_fd();
    if (fd >= 0) {
      waiting.push_back({.fd = fd, .events = 0, .for_room = true});
      owners.push_back(d);
    }
  }
  int timeout = 0;
  if (!clock_is_virtual()) timeout = real_timeout_ms(until - now);
  if (host::wait(waiting, timeout)) {
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (!waiting[i].ready) continue;
      if (waiting[i].for_room) owners[i]->output_ready();
      else owners[i]->poll_ready(waiting[i].revents);
    }
  } else if (clock_is_virtual() && until > now) {
    advance_clock(until - now);
  }
  service_point(true);
}

}  // namespace

void idle_until(int64_t deadline_ms, bool through_input) {
  ++machine.core.idle_calls;
  uart_model::restart_poll_runs();
  idle_wait(deadline_ms, through_input);
}

void idle() { idle_until(program_wake_ms()); }

void deliver_line_output() {
  // Real time: this is about the host taking bytes, not the machine's
  // clock, which a test may hold still.
  auto last_progress = std::chrono::steady_clock::now();
  size_t least = SIZE_MAX;
  for (;;) {
    size_t waiting = 0;
    for (Device* d : machine.core.devices) waiting += d->deliver_output();
    if (waiting == 0) return;
    auto now = std::chrono::steady_clock::now();
    if (waiting < least) {
      least = waiting;
      last_progress = now;
    } else if (now - last_progress > std::chrono::milliseconds(kDeliverStallMs)) {
      return;
    }
  }
}

void poll_idle(bool through_input) {
  // A wait for the line (through input) is not what the program's
  // deadline was given for: it ends at the next tick.
  idle_wait(through_input ? next_tick_ms(now_ms()) : program_wake_ms(), through_input);
}

void wait_for_room() {
  // The program that waits for room looks at the sysop's keys once a
  // tick (see wait_to_send in the door): one typed meanwhile is seen at
  // the next, however long the line takes.
  int64_t deadline = program_wake_ms();
  if (key_waiting()) deadline = std::min(deadline, next_tick_ms(now_ms()));
  idle_wait(deadline, true);
}

// --------------------------------------------------------------- Exit ----

void atexit(void (*handler)()) { machine.core.exit_handlers.push_back(handler); }

void machine_shutdown() {
  if (machine.core.shutdown_done) return;
  machine.core.shutdown_done = true;
  for (size_t i = 0; i < machine.core.devices.size(); ++i) machine.core.devices[i]->flush();
  if (machine.core.display) {
    machine.core.display->refresh(true);
    machine.core.display->suspend();
  }
  flush_deferred_stdout();
}

void run_exit_handlers() {
  while (!machine.core.exit_handlers.empty()) {
    void (*h)() = machine.core.exit_handlers.back();
    machine.core.exit_handlers.pop_back();
    h();
  }
}

[[noreturn]] void exit(int code) {
  if (!machine.core.exiting) {
    machine.core.exiting = true;
    run_exit_handlers();
  }
  machine_shutdown();
  if (g_harness) g_harness->exit(code);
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
  for (int n = 0; n < 256; ++n) write_vector_entry(n, kBiosSegment, static_cast<uint16_t>(n * 16));
  g_interrupts_on = true;
  service_soon();
}

}  // namespace pc
