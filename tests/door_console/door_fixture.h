// A door session set up by hand on a fresh test machine: the record at its
// defaults, the logon at the present time, the ANSI emulator in Terminal.
#ifndef QUORBIT_TESTS_DOOR_CONSOLE_DOOR_FIXTURE_H
#define QUORBIT_TESTS_DOOR_CONSOLE_DOOR_FIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace door_test {

using pc::testing::exit_code_of;

inline void log_on_minutes_ago(int minutes) {
  long s = seconds_since_midnight() - minutes * 60L;
  while (s < 0) s += 86400;
  timeonh = static_cast<int16_t>(s / 3600);
  timeonm = static_cast<int16_t>(s / 60 % 60);
  timeons = static_cast<int16_t>(s % 60);
}

// The row as it would look with each text placed at its column on blanks.
struct Placed {
  int column;
  std::string text;
};
inline std::string row_of(std::initializer_list<Placed> texts) {
  std::string row(80, ' ');
  for (const Placed& p : texts) row.replace(p.column - 1, p.text.size(), p.text);
  return row;
}

// The row without its trailing blanks.
inline std::string trimmed_row(int row) {
  std::string s = pc::testing::screen_row(row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// First row (1-25) whose text contains `text`, or 0.
inline int row_containing(const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (pc::testing::screen_row(r).find(text) != std::string::npos) return r;
  return 0;
}

inline int64_t now_ms() { return pc::now_ms(); }

class DoorSession : public ::testing::Test {
 protected:
  void SetUp() override { start_session({}); }
  void TearDown() override { Terminal = nullptr; }

  void start_session(const pc::testing::MachineOptions& options) {
    reset_program(options);
    OxCommSetWaitHandler(wait_to_send);
    detect_multitasker();
    UIInitialize();
    UIFore = 7;
    UIBack = 0;
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    log_on_minutes_ago(0);
    ansi_ = std::make_unique<OXANSIEMULATORCLASS>();
    Terminal = ansi_.get();
  }

 private:
  std::unique_ptr<OXANSIEMULATORCLASS> ansi_;
};

// An emulator that stands in for the RIPscrip one where the door's use of
// the emulator interface itself is what a test looks at: it draws text
// through UIPutc, consumes hot keys and queues the keys they stand for,
// and notes the parser switch and the mouse pointer.
class ScriptedEmulator final : public EMULATORCLASS {
 public:
  int Putc(unsigned char ch) override {
    if (non_ansi_pending) {
      stream += "<RIP>";
      non_ansi_pending = false;
    }
    stream += static_cast<char>(ch);
    return UIPutc(ch);
  }
  int mbhit() override { return queue.empty() ? 0 : 1; }
  int getmb() override {
    int k = queue.front();
    queue.pop_front();
    return k;
  }
  short CheckForKeyboardHit(short key) override {
    offered += std::to_string(key) + ",";
    if (key == hot_key) {
      for (char c : hot_key_gives) queue.push_back(static_cast<unsigned char>(c));
      return -1;
    }
    return key;
  }
  void CheckForMouseHit() override {
    if (!mouse_shown) polled_with_pointer_hidden = true;
  }
  void MouseOn() override { mouse_shown = true; }
  void MouseOff() override { mouse_shown = false; }
  void NonANSIParsingOn() override { non_ansi_pending = true; }

  int hot_key = -2;
  std::string hot_key_gives;
  std::deque<int> queue;
  std::string offered;
  std::string stream;
  bool non_ansi_pending = false;
  bool mouse_shown = false;
  bool polled_with_pointer_hidden = false;
};

}  // namespace door_test

#endif  // QUORBIT_TESTS_DOOR_CONSOLE_DOOR_FIXTURE_H
