// The test harness's machine: reset_machine builds a fresh machine with a
// virtual clock, and the harness behind pc/harness.h keeps the scripted
// events, records the DOS standard output and turns pc::exit() into
// ProgramExit.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "pc/core_internal.h"
#include "pc/harness.h"
#include "pc/host.h"
#include "pc/state.h"
#include "pc/testing.h"

namespace pc {

namespace testing {

void reset_callers();

namespace {

class TestHarness : public Harness {
 public:
  [[noreturn]] void exit(int code) override { throw ProgramExit{code}; }

  // The map is ordered by time, so its first key is the earliest event; -1 means none is
  // scheduled. An overdue event gives a time already past.
  int64_t next_event_ms() override { return events_.empty() ? -1 : events_.begin()->first; }

  // The clock and the first entry are looked at again on every pass, so an event that schedules
  // another one already due has it run in this same call.
  void run_due_events() override {
    while (!events_.empty() && events_.begin()->first <= now_ms()) {
      // The function is moved out and its entry erased before the call, because fn may add events
      // or throw ProgramExit: an event that throws is already gone and cannot run twice.
      auto fn = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      fn();
    }
  }

  void console_written(const char* data, size_t length) override { recorded_.append(data, length); }
  void log_written(const char* line, size_t length) override { logged_.append(line, length); }

  // After allow_allocations(2), two requests are granted while the count goes 2, 1, 0; it then
  // stays at 0 and further requests are refused. A negative count never changes.
  bool refuses_allocation(size_t) override {
    if (allocations_left_ < 0) return false;
    if (allocations_left_ == 0) return true;
    --allocations_left_;
    return false;
  }

  void rip_command_run(const char* name, const char* params) override {
    // The watcher is empty after a reset, and calling an empty std::function would throw.
    if (rip_commands_) rip_commands_(name, params);
  }

  void reset() {
    events_.clear();
    recorded_.clear();
    logged_.clear();
    allocations_left_ = -1;
    rip_commands_ = nullptr;
  }
  void allow_allocations(int count) { allocations_left_ = count; }
  void on_rip_command(RipCommandWatcher fn) { rip_commands_ = std::move(fn); }
  void add_event(int64_t at_ms, std::function<void()> fn) { events_.emplace(at_ms, std::move(fn)); }
  const std::string& recorded() const { return recorded_; }
  const std::string& logged() const { return logged_; }

 private:
  // A multimap, since several events may share a millisecond; equal times keep the order they were
  // added in.
  std::multimap<int64_t, std::function<void()>> events_;
  std::string recorded_;  // everything written since reset
  std::string logged_;    // every log line since reset
  int allocations_left_ = -1;  // -1: memory never runs out
  RipCommandWatcher rip_commands_;
};

TestHarness g_test_harness;

}  // namespace

void reset_machine(const MachineOptions& options) {
  machine.booted = true;
  g_harness = &g_test_harness;
  g_test_harness.reset();
  reset_callers();
  Settings s;
  s.multitasker = options.multitasker;
  s.fossil = options.fossil;
  s.display = DisplayKind::kNone;
  // Drives count from A: as 0, so C: is index 2.
  if (!options.drive_c.empty()) s.drive[2] = options.drive_c;
  host::ignore_broken_pipes();
  reset_machine_state(s, {.test_machine = true,
                          .virtual_clock = !options.real_clock,
                          .start_epoch = options.start_epoch});
}

void at_time(int64_t at_ms, std::function<void()> fn) { g_test_harness.add_event(at_ms, std::move(fn)); }

void script_key(int code, int64_t at_ms) {
  if (at_ms <= now_ms())
    push_key(code);
  else
    at_time(at_ms, [code] { push_key(code); });
}

void script_keys(const std::string& text, int64_t at_ms) {
  // Taken as unsigned char, a byte such as 0x81 gives code 129 rather than -127 where char is
  // signed. The shared time keeps the text in order.
  for (unsigned char c : text) script_key(c, at_ms);
}

std::string screen_row(int row) {
  const uint8_t* t = text_memory();
  std::string s(80, ' ');
  // A row off the screen reads as 80 blanks.
  if (row < 1 || row > 25) return s;
  // A cell is a character byte followed by its attribute: row 2, column 1 has its character at
  // offset 160 and its attribute at 161.
  for (int c = 0; c < 80; ++c) s[c] = static_cast<char>(t[((row - 1) * 80 + c) * 2]);
  return s;
}

uint8_t screen_attr(int row, int column) {
  if (row < 1 || row > 25 || column < 1 || column > 80) return 0;
  return text_memory()[((row - 1) * 80 + column - 1) * 2 + 1];
}

void allow_allocations(int count) { g_test_harness.allow_allocations(count); }
void on_rip_command(RipCommandWatcher fn) { g_test_harness.on_rip_command(std::move(fn)); }

// The reference is to the live record, which grows as the program writes and is emptied by the
// next reset_machine(); copy it to keep it.
const std::string& console_output() { return g_test_harness.recorded(); }
const std::string& log_output() { return g_test_harness.logged(); }

}  // namespace testing

}  // namespace pc
