// Deletes the emulator a run of the door's start-up made and leaves
// Terminal empty. The program keeps its emulator to its end, but a test
// goes through many runs. The emulator classes have no virtual destructor
// (the interface is the thirteen operations in their fixed slots), so the
// object is deleted as the class its terminal type says it is.
#ifndef QUORBIT_TESTS_RELEASE_EMULATOR_H
#define QUORBIT_TESTS_RELEASE_EMULATOR_H

#include "console/emulator.h"
#include "rip/rip.h"

// `keep` is an emulator the test owns itself, which is only let go of.
inline void release_start_up_emulator(EMULATORCLASS* keep = nullptr) {
  if (Terminal && Terminal != keep) {
    Terminal->Disable();
    if (Terminal->TerminalType() == 2)
      delete static_cast<RIPEMULATORCLASS*>(Terminal);
    else
      delete static_cast<OXANSIEMULATORCLASS*>(Terminal);
  }
  Terminal = nullptr;
}

#endif  // QUORBIT_TESTS_RELEASE_EMULATOR_H
