// Test fixture for the door's start-up and end: a fresh test machine whose
// drive C: is an empty temporary directory, a scripted caller on COM1, and
// OxInitialize run with a command line, as quordoor's main runs it.
#ifndef QUORBIT_TESTS_DOOR_STARTUP_H
#define QUORBIT_TESTS_DOOR_STARTUP_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/emulator.h"
#include "door/door.h"
#include "door/session.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "rip/rip.h"
#include "serial/serial.h"
#include "tests/release_emulator.h"
#include "tests/reset_program.h"

namespace door_startup {

// What the RIPscrip probe sends, and the command that resets the caller's
// windows.
inline const std::string kRipQuery = "\033[!\b \b\b \b\b \b";
inline const std::string kResetWindows = "!|*\r\n";

// The caller of the DOOR.SYS written below.
struct Caller {
  std::string port = "COM1:";
  std::string baud = "2400";
  std::string minutes = "59";
};

// A DOOR.SYS of 36 lines: port, speed, node 1, Ada Lovelace of London,
// security 20, the minutes left, ANSI colour, alias Ada.
inline std::string door_sys(const Caller& c) {
  std::vector<std::string> lines(36, "0");
  lines[0] = c.port;
  lines[1] = c.baud;
  lines[3] = "1";
  lines[9] = "Ada Lovelace";
  lines[10] = "London";
  lines[11] = "555-0100";
  lines[14] = "20";
  lines[18] = c.minutes;
  lines[19] = "GR";
  lines[35] = "Ada";
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

inline std::string door_cfg(const std::string& emulation = "ANSI", const std::string& locked = "0",
                            const std::string& irq = "0", const std::string& type = "GAP") {
  return type + "\r\nC:\\NODE1\r\nQuorbit Test BBS\r\nSam Sysop\r\n" + locked + "\r\n" + irq + "\r\n" +
         emulation + "\r\n";
}

// Occurrences of `part` in `text`.
inline int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// What the machine holds besides the door's directory.
struct Machine {
  bool fossil = false;        // a FOSSIL driver is loaded
  bool behind_modem = false;  // the caller as pc::testing::attach_modem_caller puts one
};

class DoorStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qbstartXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    reset();
  }
  void TearDown() override {
    release_emulator();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void release_emulator() { release_start_up_emulator(); }

  // A fresh machine, session and driver over the same directory.
  void reset(const Machine& machine = {}) {
    release_emulator();
    pc::testing::MachineOptions options;
    options.drive_c = dir_;
    options.fossil = machine.fossil;
    reset_program(options);
    caller = machine.behind_modem ? &pc::testing::attach_modem_caller(1) : &pc::testing::attach_caller(1);
    // The RIPscrip emulator's fonts, as in the door directory.
    std::filesystem::copy_file(std::string(QB_BINARY_DIR) + "/door/QUORIP.FNT",
                               std::filesystem::path(dir_) / "QUORIP.FNT",
                               std::filesystem::copy_options::overwrite_existing);
  }

  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(dir_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // A BBS session: DOOR.CFG on C: and the caller's DOOR.SYS in C:\NODE1.
  void bbs(const std::string& config, const Caller& c = {}) {
    write("DOOR.CFG", config);
    write("NODE1/DOOR.SYS", door_sys(c));
  }

  // Runs OxInitialize with the arguments after the program's name. Returns
  // the exit code, or -1 when it returned with the session ready.
  int start(std::vector<std::string> args = {"DOOR.CFG"}) {
    args_ = std::move(args);
    args_.insert(args_.begin(), "QUORDOOR.EXE");
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    return run([&] { OxInitialize(static_cast<int>(args_.size()), argv_.data()); });
  }

  // Runs what the program does next; the exit code, or -1 when it returned.
  int run(const std::function<void()>& what) { return pc::testing::exit_code_of(what); }

  const std::string& output() { return pc::testing::console_output(); }

  // Rows 1 to 25 blank in light grey on black, the cursor at the top left.
  void expect_blank_local_screen() {
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(pc::testing::screen_row(row), std::string(80, ' ')) << "row " << row;
      for (int col = 1; col <= 80; ++col)
        if (pc::testing::screen_attr(row, col) != 7) {
          ADD_FAILURE() << "attribute at row " << row << " column " << col;
          return;
        }
    }
    EXPECT_EQ(pc::cursor_row(), 0);
    EXPECT_EQ(pc::cursor_column(), 0);
  }

  pc::testing::CallerLine* caller = nullptr;
  std::string dir_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

}  // namespace door_startup

#endif  // QUORBIT_TESTS_DOOR_STARTUP_H
