// The run's random numbers. A linear congruential generator of the kind the
// compilers of the day shipped as rand(): 32 bits of state, fifteen bits out
// per draw.
#include <cassert>
#include <cstdint>

#include "game/game.h"

namespace {
uint32_t random_state = 1;  // until the start-up seeds it
}  // namespace

void seed_random(uint32_t seed) { random_state = seed; }

int generator_draw() {
  random_state = random_state * 22695477u + 1u;
  return static_cast<int>((random_state >> 16) & 0x7FFF);
}

// Weak, so that the tests' harness may put a definition of its own in
// its place at link time: draws fixed in advance. The program has only
// this one.
[[gnu::weak]] int next_random() { return generator_draw(); }

int random_below(int n) {
  // 32767 * n stays within 32 bits for every n the game uses.
  assert(n > 0 && n <= 65536);
  int32_t r = next_random();
  assert(r >= 0 && r <= 32767);
  return static_cast<int>((r * static_cast<int32_t>(n)) / 32768);
}
