// The one reset of the whole program between tests: a fresh virtual PC
// (pc/testing.h) and every folder's own state as the program has it when
// it starts. A fixture that needs a fresh program calls this and nothing
// else; each folder's reset is listed once, in reset_program.cpp.
#ifndef QUORBIT_TESTS_RESET_PROGRAM_H
#define QUORBIT_TESTS_RESET_PROGRAM_H

#include "pc/testing.h"

void reset_program(const pc::testing::MachineOptions& options = {});

#endif  // QUORBIT_TESTS_RESET_PROGRAM_H
