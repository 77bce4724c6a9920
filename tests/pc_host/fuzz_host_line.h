// For fuzz targets that drive host lines inside libFuzzer.
#ifndef QUORBIT_TESTS_PC_HOST_FUZZ_HOST_LINE_H
#define QUORBIT_TESTS_PC_HOST_FUZZ_HOST_LINE_H

#include <signal.h>

#include "pc/host/signals.h"

// libFuzzer's timer sends SIGALRM every few seconds. A host line catches
// SIGALRM among the signals that end the program, and the handler puts
// every noted descriptor back as it was found before it passes the signal
// on: the socket of the line being fuzzed turns blocking, and its next look
// waits in read() for a caller who has nothing more to say, until libFuzzer
// reports a timeout. Called before the first line is made, this lets the
// line's handlers in and gives SIGALRM back to libFuzzer.
inline void keep_fuzzers_alarm() {
  static const bool kept = [] {
    struct sigaction fuzzers {};
    sigaction(SIGALRM, nullptr, &fuzzers);
    pc::catch_ending_signals();
    sigaction(SIGALRM, &fuzzers, nullptr);
    return true;
  }();
  (void)kept;
}

#endif  // QUORBIT_TESTS_PC_HOST_FUZZ_HOST_LINE_H
