// The run's random numbers. A linear congruential generator of the kind the
// compilers of the day shipped as rand(): 32 bits of state, fifteen bits out
// per draw.
#include <cstdint>
#include <vector>

#include "game/game.h"

namespace {

uint32_t g_state = 1;
std::vector<int> g_fixed;
size_t g_fixed_next = 0;

}  // namespace

void seed_random(uint32_t seed) { g_state = seed; }

int next_random() {
  if (!g_fixed.empty()) {
    int r = g_fixed[g_fixed_next];
    g_fixed_next = (g_fixed_next + 1) % g_fixed.size();
    return r;
  }
  g_state = g_state * 22695477u + 1u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

int random_below(int n) {
  // 32767 * n stays within 32 bits for every n the game uses.
  int32_t r = next_random();
  return static_cast<int>((r * static_cast<int32_t>(n)) / 32768);
}

void fix_random_sequence(const std::vector<int>& values) {
  g_fixed.clear();
  // Only what a real draw could give is kept, so a test cannot make the
  // game compute outside 0 to n - 1.
  for (int v : values)
    if (v >= 0 && v <= 32767) g_fixed.push_back(v);
  g_fixed_next = 0;
}
