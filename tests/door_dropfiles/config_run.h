// Runs the door's configuration reader as quordoor's start-up does: on a
// fresh machine whose drive C: is a given directory, with a command line.
// Shared by the reader tests and the fuzz targets, which link no test
// framework.
#ifndef QUORBIT_TESTS_CONFIG_RUN_H
#define QUORBIT_TESTS_CONFIG_RUN_H

#include <string>
#include <vector>

#include "door/dropfiles.h"
#include "door/session.h"
#include "door/state.h"
#include "pc/testing.h"
#include "tests/reset_program.h"

namespace door_files {

// A fresh machine and an empty session over drive C: = `drive_c`.
inline void fresh_session(const std::string& drive_c) {
  pc::testing::MachineOptions options;
  options.drive_c = drive_c;
  reset_program(options);
}

// Runs load_config with the arguments after the program's name. Returns
// the exit code, or -1 when load_config returned. The command line is
// taken back afterwards, so that nothing later reads a dead argv.
inline int run_load_config(std::vector<std::string> args) {
  args.insert(args.begin(), "QUORDOOR.EXE");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  door_state.argc = static_cast<int>(args.size());
  door_state.argv = argv.data();
  int code = pc::testing::exit_code_of([] { load_config(); });
  door_state.argc = 0;
  door_state.argv = nullptr;
  return code;
}

}  // namespace door_files

#endif  // QUORBIT_TESTS_CONFIG_RUN_H
