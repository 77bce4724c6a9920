// Throughput of the local ANSI emulator against libvterm parsing the same
// bytes into an 80 x 25 screen in the same run, on two 10 MB streams: a
// synthetic mix of colour art and text, and the shipped ANSI screens one
// after another as the text display hands them to the local screen.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "bench/ansi_baseline.h"
#include "bench/median_throughput.h"
#include "console/emulator.h"
#include "console/ui.h"
#include "pc/testing.h"

namespace {

constexpr size_t kStreamBytes = 10 * 1024 * 1024;
constexpr size_t kVtermChunk = 64 * 1024;

// What a door sends: full-screen ANSI art (positioning, colour changes
// every few cells, shade and block characters) between screens of text
// that scroll, with a colour word now and then.
std::string make_stream() {
  static const char kBlocks[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xC4\xCD";
  static const char* kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy",
                                 "dog", "trivia", "question", "answer", "score", "caller"};
  uint32_t seed = 20260105;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 16) & 0x7FFF) % n;
  };
  std::string s;
  s.reserve(kStreamBytes + 4096);
  while (s.size() < kStreamBytes) {
    s += "\033[0m\033[2J\033[H";
    for (int row = 1; row <= 22; ++row) {
      s += "\033[" + std::to_string(row) + ";" + std::to_string(1 + rnd(8)) + "H";
      for (int i = 0; i < 70; ++i) {
        if (i % 5 == 0) {
          s += "\033[" + std::string(rnd(3) == 0 ? "1;" : "") + "3" + std::to_string(rnd(8)) +
               ";4" + std::to_string(rnd(8)) + "m";
        }
        s += kBlocks[rnd(10)];
      }
    }
    s += "\033[0m\033[23;1H";
    for (int line = 0; line < 40; ++line) {
      int column = 0;
      while (column < 66) {
        const char* w = kWords[rnd(13)];
        if (rnd(8) == 0) {
          s += "\033[1;3" + std::to_string(1 + rnd(7)) + "m" + w + "\033[0m ";
        } else {
          s += w;
          s += ' ';
        }
        column += static_cast<int>(std::string(w).size()) + 1;
      }
      s += "\r\n";
    }
  }
  s.resize(kStreamBytes);
  return s;
}

const std::string& stream() {
  static const std::string s = make_stream();
  return s;
}

// The screens a sysop gets with the door, read as DOS text (a Ctrl-Z ends
// a file, CR is dropped) with each LF as the CR LF the local screen gets,
// repeated to the stream's length. Empty when none can be read.
std::string make_screen_art() {
  std::string one;
  for (const char* name : {"WELCOME.ANS", "BOARD.ANS", "TRIVBULL.ANS"}) {
    std::ifstream in(std::string(QB_SOURCE_DIR) + "/data/screens/" + name, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char c : file) {
      if (c == '\x1A') break;
      if (c == '\r') continue;
      if (c == '\n') one += '\r';
      one += c;
    }
  }
  std::string s;
  if (one.empty()) return s;
  s.reserve(kStreamBytes + one.size());
  while (s.size() < kStreamBytes) s += one;
  return s;
}

const std::string& screen_art() {
  static const std::string s = make_screen_art();
  return s;
}

void run_libvterm(benchmark::State& state, const std::string& s) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (size_t at = 0; at < s.size(); at += kVtermChunk) {
      size_t n = s.size() - at < kVtermChunk ? s.size() - at : kVtermChunk;
      vterm_input_write(vt, s.data() + at, n);
    }
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    benchmark::DoNotOptimize(cell.chars[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
  vterm_free(vt);
}

void BM_OxAnsiEmulator(benchmark::State& state) { bench::run_ansi_emulator(state, stream()); }
void BM_Libvterm(benchmark::State& state) { run_libvterm(state, stream()); }
void BM_OxAnsiEmulatorScreenArt(benchmark::State& state) {
  bench::run_ansi_emulator(state, screen_art());
}
void BM_LibvtermScreenArt(benchmark::State& state) { run_libvterm(state, screen_art()); }

// Repetitions of the two alternate in random order, so that a load that
// comes and goes on the machine falls on both alike; the ratio is taken
// from the medians.
BENCHMARK(BM_OxAnsiEmulator)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_OxAnsiEmulatorScreenArt)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_LibvtermScreenArt)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  // Generated before anything is timed.
  stream();
  if (screen_art().empty()) {
    std::printf("the shipped screens in %s/data/screens cannot be read\n", QB_SOURCE_DIR);
    return 1;
  }
  std::map<std::string, double> medians = bench::run_for_medians(argc, argv);
  std::printf("\n");
  for (const char* kind : {"", "ScreenArt"}) {
    double ours = medians[std::string("BM_OxAnsiEmulator") + kind];
    double vterm = medians[std::string("BM_Libvterm") + kind];
    if (ours > 0 && vterm > 0) {
      std::printf("ANSI emulator, %s: %.1f MB/s, libvterm: %.1f MB/s (medians), ratio %.2f (goal >= 3)\n",
                  *kind ? "shipped screens" : "synthetic mix", ours / 1e6, vterm / 1e6, ours / vterm);
    }
  }
  return 0;
}
