// The local ANSI emulator taking a stream a byte at a time, on a fresh
// machine: the subject of the ANSI benchmark and the baseline of others.
#ifndef QUORBIT_BENCH_ANSI_BASELINE_H
#define QUORBIT_BENCH_ANSI_BASELINE_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/emulator.h"
#include "console/ui.h"
#include "pc/testing.h"

namespace bench {

inline void run_ansi_emulator(benchmark::State& state, const std::string& s) {
  pc::testing::reset_machine();
  UIFore = 7;
  UIBack = 0;
  OXANSIEMULATORCLASS emulator;
  for (auto _ : state) {
    for (unsigned char ch : s) emulator.Putc(ch);
    benchmark::DoNotOptimize(pc::text_memory()[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

}  // namespace bench

#endif  // QUORBIT_BENCH_ANSI_BASELINE_H
