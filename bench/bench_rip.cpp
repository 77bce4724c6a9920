// Throughput of the RIPscrip emulator's text path (glyphs painted into the
// EGA planes, wraps, scrolls, clears, ANSI colours and moves) against the
// local ANSI emulator, which writes text video memory, on the same stream
// in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "bench/ansi_baseline.h"
#include "bench/median_throughput.h"
#include "console/emulator.h"
#include "console/ui.h"
#include "pc/graphics_hw.h"
#include "pc/testing.h"
#include "rip/rip.h"

namespace {

constexpr size_t kStreamBytes = 2 * 1024 * 1024;

// Screens of coloured words that scroll, with a positioned status word and
// a clear now and then, as the game's screens are.
std::string make_stream() {
  static const char* kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy",
                                 "dog", "trivia", "question", "answer", "score", "caller"};
  uint32_t seed = 20260105;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 16) & 0x7FFF) % n;
  };
  std::string s;
  while (s.size() < kStreamBytes) {
    s += "\033[0m\033[2J";
    for (int line = 0; line < 60; ++line) {
      for (int column = 0; column < 70;) {
        const char* w = kWords[rnd(13)];
        s += "\033[" + std::string(rnd(3) == 0 ? "1;" : "0;") + "3" + std::to_string(1 + rnd(7)) + "m" + w + " ";
        column += static_cast<int>(std::string(w).size()) + 1;
      }
      s += "\r\n";
      if (line % 10 == 0) s += "\033[s\033[1;60H\033[1;37;44m Right: 3 \033[0m\033[u";
    }
  }
  s.resize(kStreamBytes);
  return s;
}

const std::string& stream() {
  static const std::string s = make_stream();
  return s;
}

// A drive holding a QUORIP.FNT of the right size.
const std::string& font_drive() {
  static const std::string dir = [] {
    char name[] = "/tmp/quorbit-bench-rip-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::FILE* f = std::fopen((std::string(name) + "/QUORIP.FNT").c_str(), "wb");
    if (!f) std::abort();
    for (int i = 0; i < kRipFontHeaderSize + kRipFontBytes; ++i) std::fputc((i * 131) ^ (i >> 3), f);
    std::fclose(f);
    return std::string(name);
  }();
  return dir;
}

void BM_RipEmulator(benchmark::State& state) {
  const std::string& s = stream();
  pc::testing::MachineOptions options;
  options.drive_c = font_drive();
  pc::testing::reset_machine(options);
  RIPEMULATORCLASS rip;
  Terminal = &rip;
  rip.Enable();
  for (auto _ : state) {
    for (unsigned char ch : s) rip.Putc(ch);
    benchmark::DoNotOptimize(pc::ega_pixel(0, 0));
  }
  rip.Disable();
  Terminal = nullptr;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

void BM_OxAnsiEmulator(benchmark::State& state) { bench::run_ansi_emulator(state, stream()); }

BENCHMARK(BM_RipEmulator)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_OxAnsiEmulator)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  stream();
  font_drive();
  std::map<std::string, double> medians = bench::run_for_medians(argc, argv);
  double rip = medians["BM_RipEmulator"];
  double ansi = medians["BM_OxAnsiEmulator"];
  if (rip > 0 && ansi > 0)
    std::printf("\nRIPscrip text path: %.2f MB/s, ANSI emulator: %.2f MB/s (medians), ratio %.2f\n", rip / 1e6,
                ansi / 1e6, rip / ansi);
  return 0;
}
