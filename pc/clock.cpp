// The machine's one clock: time of day, BIOS ticks and clock() all come
// from now_ms(), which is real (optionally sped up by PC_CLOCK_SCALE) or
// virtual in tests.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/harness.h"
#include "pc/state.h"

namespace pc {

namespace {

using SteadyClock = std::chrono::steady_clock;

// 1 573 040 ticks make a day: 18.2065 a second, as the PC's timer does.
constexpr int64_t kTicksPerDay = 0x1800B0;

}  // namespace

void reset_clock(const MachineStart& start, double scale) {
  ClockState& c = machine.clock;
  c.virtual_clock = start.virtual_clock;
  c.epoch = start.start_epoch;
  c.scale = scale > 0 ? scale : 1.0;
  c.start = SteadyClock::now();
  std::time_t t = static_cast<std::time_t>(start.start_epoch);
  std::tm local{};
  localtime_r(&t, &local);
  c.local_offset = start.virtual_clock ? 0 : local.tm_gmtoff;
}

int64_t now_ms() {
  if (machine.clock.virtual_clock) return machine.clock.virtual_ms;
  auto real = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - machine.clock.start).count();
  return static_cast<int64_t>(std::floor(static_cast<double>(real) * machine.clock.scale / 1000.0));
}

int64_t epoch_seconds() { return machine.clock.epoch; }
bool clock_is_virtual() { return machine.clock.virtual_clock; }

void advance_clock(int64_t milliseconds) {
  if (machine.clock.virtual_clock && milliseconds > 0) machine.clock.virtual_ms += milliseconds;
}

int real_timeout_ms(int64_t machine_ms) {
  if (machine_ms <= 0) return 0;
  // An idle door sleeps until its next deadline, a minute or more away;
  // a wait longer than this only wakes once more on the way.
  double real = static_cast<double>(machine_ms) / machine.clock.scale;
  return static_cast<int>(std::ceil(std::min(real, 600000.0)));
}

uint32_t current_tick() {
  int64_t ms_of_day = ((machine.clock.epoch + machine.clock.local_offset) % 86400) * 1000 + now_ms();
  ms_of_day %= 86400000;
  return static_cast<uint32_t>(ms_of_day * kTicksPerDay / 86400000);
}

int64_t next_tick_ms(int64_t now) {
  // The next moment current_tick() changes, in machine milliseconds.
  int64_t base = ((machine.clock.epoch + machine.clock.local_offset) % 86400) * 1000;
  int64_t ms_of_day = base + now;
  int64_t tick = ms_of_day * kTicksPerDay / 86400000;
  int64_t next = ((tick + 1) * 86400000 + kTicksPerDay - 1) / kTicksPerDay;
  int64_t wait = next - ms_of_day;
  return now + (wait > 0 ? wait : 1);
}

void refresh_tick_count() {
  uint32_t t = current_tick();
  uint8_t* p = mk_fp(kBdaSegment, kBdaTicks);
  p[0] = t & 0xFF;
  p[1] = (t >> 8) & 0xFF;
  p[2] = (t >> 16) & 0xFF;
  p[3] = (t >> 24) & 0xFF;
}

void run_due_events() {
  if (g_harness) g_harness->run_due_events();
}

int64_t next_event_ms() { return g_harness ? g_harness->next_event_ms() : -1; }

long time() {
  boot_once();
  return static_cast<long>(machine.clock.epoch + now_ms() / 1000);
}

long clock() {
  boot_once();
  return static_cast<long>(static_cast<double>(now_ms()) * CLK_TCK / 1000.0);
}

uint32_t bios_ticks() {
  boot_once();
  service_point(false);
  refresh_tick_count();
  return current_tick();
}

void delay(unsigned milliseconds) {
  boot_once();
  int64_t deadline = now_ms() + milliseconds;
  while (now_ms() < deadline) idle_until(deadline, true);
}

void sleep(unsigned seconds) { delay(seconds * 1000u); }

void wait_for_arrival(long until_clock) {
  boot_once();
  // The first millisecond clock() shows until_clock at, by its formula
  // above; at least one millisecond on, so that time always moves.
  int64_t now = now_ms();
  auto due = static_cast<int64_t>(std::ceil(static_cast<double>(until_clock) * 1000.0 / CLK_TCK));
  idle_until(std::max(due, now + 1), true);
}

}  // namespace pc
