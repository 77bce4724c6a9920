// A door session on a fresh test machine for chat and the shell: the ANSI
// emulator in Terminal, a scripted caller on COM1 at 2400 bps, and a game
// screen with colours drawn before the sysop interrupts it.
#ifndef QUORBIT_TESTS_DOOR_CHAT_CHAT_FIXTURE_H
#define QUORBIT_TESTS_DOOR_CHAT_CHAT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/hardware.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace chat_test {

using pc::key::kAltD;
using pc::key::kF6;
using pc::key::kF7;
using pc::key::kF9;
using pc::key::kF10;
using pc::key::kHome;
using pc::key::kUp;
constexpr int kEsc = 27;

using pc::testing::exit_code_of;

// The 4000 bytes of the local text screen.
struct Screen {
  std::vector<uint8_t> cells;
  int row = 0, column = 0;

  static Screen now() {
    Screen s;
    s.cells.assign(pc::text_memory(), pc::text_memory() + 4000);
    s.row = UICursorRow();
    s.column = UICursorColumn();
    return s;
  }
  uint8_t ch(int row, int column) const { return cells[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t attr(int row, int column) const { return cells[((row - 1) * 80 + column - 1) * 2 + 1]; }
  std::string text(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(ch(row, c));
    return s;
  }
  // The row without its trailing blanks.
  std::string trimmed(int row) const {
    std::string s = text(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

// A snapshot of the local screen taken while program code runs.
inline void snapshot_at(int64_t at_ms, Screen& into) {
  pc::testing::at_time(at_ms, [&into] { into = Screen::now(); });
}

inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline std::string cut_after(const std::string& s, const std::string& mark) {
  size_t at = s.find(mark);
  return at == std::string::npos ? std::string() : s.substr(at + mark.size());
}

class ChatSession : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    OxCommClose();
    Terminal = nullptr;
  }

  // The caller is scripted, or on a real descriptor when line_fd is one.
  void start(const pc::testing::MachineOptions& options, int line_fd = -1) {
    OxCommClose();
    reset_program(options);
    detect_multitasker();
    UIInitialize();
    UIFore = 7;
    UIBack = 0;
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    log_on_now();
    ansi_ = std::make_unique<OXANSIEMULATORCLASS>();
    Terminal = ansi_.get();
    caller_ = nullptr;
    if (line_fd >= 0)
      pc::testing::attach_fd_line(1, line_fd);
    else
      caller_ = &pc::testing::attach_caller(1);
    OxBaudRate = 2400;
    OxSerialPort = 1;
    OxMinutesLeft = 60;
    OxCommOpen(1);
    OxCommSetPort(2400, 8, 0, 1);
  }

  static void log_on_now() {
    long s = seconds_since_midnight();
    timeonh = static_cast<int16_t>(s / 3600);
    timeonm = static_cast<int16_t>(s / 60 % 60);
    timeons = static_cast<int16_t>(s % 60);
  }

  // A screen as the game leaves it: texts in several colours, the status
  // line, and the last two cells of row 23 filled; the cursor after the
  // prompt on row 20, in light green on blue.
  void draw_game_screen() {
    OxClrScr();
    OxSetColor(14, 1);
    OxGotoXY(30, 2);
    OxPuts("Quorbit Trivia");
    OxSetColor(11, 0);
    OxGotoXY(1, 5);
    OxPuts("Which planet has the most moons?");
    OxSetColor(13, 12);  // blinking, on red
    OxGotoXY(70, 5);
    OxPuts("Blink");
    OxSetColor(7, 0);
    OxGotoXY(5, 12);
    OxPuts("\xC9\xCD\xCD\xBB right: 3  wrong: 1");
    UIFill(14, 1, 14, 80, '\xB1', 0x1E);
    UIFillOne(14, 40, 0x1B, 0x1E);  // a cell holding the ESC glyph
    UIFillOne(23, 79, 'X', 0x4F);
    UIFillOne(23, 80, 'Y', 0x4F);
    OxSetColor(10, 1);
    OxGotoXY(1, 20);
    OxPuts("Your answer: ");
    if (caller_) caller_->clear_sent();
  }

  pc::testing::CallerLine& caller() { return *caller_; }
  const std::string& sent() { return caller_->sent(); }

 private:
  std::unique_ptr<OXANSIEMULATORCLASS> ansi_;
  pc::testing::CallerLine* caller_ = nullptr;
};

}  // namespace chat_test

#endif  // QUORBIT_TESTS_DOOR_CHAT_CHAT_FIXTURE_H
