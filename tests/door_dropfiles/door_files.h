// Test fixture for the configuration and drop-file readers: a fresh test
// machine whose drive C: is an empty temporary directory, files written
// into it byte for byte, and load_config run with a command line.
#ifndef QUORBIT_TESTS_DOOR_FILES_H
#define QUORBIT_TESTS_DOOR_FILES_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/testing.h"
#include "tests/door_dropfiles/config_run.h"

namespace door_files {

// The fields the readers fill, as the session record holds them.
struct Record {
  std::string user, alias, city, phone;
  int ansi = 1, security = 0, minutes = 60, port = 1, node = 0, error_correcting = 0;
  int64_t baud = 0;
  bool operator==(const Record&) const = default;
};

inline Record session_record() {
  return {OxUserName, OxAlias, OxCityState, OxPhoneNumber, OxAnsiColor, OxSecurityLevel,
          OxMinutesLeft, OxSerialPort, OxNode, OxErrorCorrecting, OxBaudRate};
}

inline void PrintTo(const Record& r, std::ostream* os) {
  *os << "{user \"" << r.user << "\", alias \"" << r.alias << "\", city \"" << r.city
      << "\", phone \"" << r.phone << "\", ansi " << r.ansi << ", security " << r.security
      << ", minutes " << r.minutes << ", port " << r.port << ", node " << r.node
      << ", error_correcting " << r.error_correcting << ", baud " << r.baud << "}";
}

// Lines of a text file, numbered from 1 as the formats count them.
using Lines = std::vector<std::string>;

inline std::string join(const Lines& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// `lines` with some of them replaced (by line number).
inline Lines with(Lines lines, const std::map<int, std::string>& changes) {
  for (const auto& [n, text] : changes) lines.at(static_cast<size_t>(n - 1)) = text;
  return lines;
}

inline Lines first(const Lines& lines, size_t n) { return Lines(lines.begin(), lines.begin() + n); }

// A DOOR.CFG for the given BBS type and drop-file directory.
inline std::string config(const std::string& type, const std::string& path = "C:\\NODE1",
                          const std::string& irq = "0", const std::string& emulation = "ANSI") {
  return join({type, path, "Quorbit Test BBS", "Sam Sysop", "0", irq, emulation});
}

class DoorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qbdoorXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    reset();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A fresh machine and session over the same directory.
  void reset() { fresh_session(dir_); }

  // Writes a file below drive C: (a host-relative path, '/'-separated).
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(dir_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void remove(const std::string& name) { std::filesystem::remove_all(std::filesystem::path(dir_) / name); }

  // Runs load_config with the arguments after the program's name. Returns
  // the exit code, or -1 when load_config returned.
  int run(std::vector<std::string> args) {
    int code = run_load_config(std::move(args));
    EXPECT_EQ(gfile, nullptr) << "the file being read was left open";
    return code;
  }

  // The usual BBS session: DOOR.CFG on C: names the type and C:\NODE1.
  int run_type(const std::string& type) {
    write("DOOR.CFG", config(type));
    return run({"C:\\DOOR.CFG"});
  }

  const std::string& output() { return pc::testing::console_output(); }

  std::string dir_;
};

}  // namespace door_files

#endif  // QUORBIT_TESTS_DOOR_FILES_H
