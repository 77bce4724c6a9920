/*
 * Serves draws from a shared list and position, falling back to generator_draw() while the list is
 * empty.
 */
#include "tests/program_seams.h"

#include <cstddef>

#include "game/game.h"

namespace {

std::vector<int> g_fixed_draws;
size_t g_next_draw = 0;

}  // namespace

int next_random() {
  if (g_fixed_draws.empty()) return generator_draw();
  int r = g_fixed_draws[g_next_draw];
  // Three values give indices 0, 1, 2, 0; the empty-list return above prevents modulo zero.
  g_next_draw = (g_next_draw + 1) % g_fixed_draws.size();
  return r;
}

void fix_random_sequence(const std::vector<int>& values) {
  g_fixed_draws.clear();
  for (int v : values)
    if (v >= 0 && v <= 32767) g_fixed_draws.push_back(v);
  // An index left from a longer list could lie past this one's end.
  g_next_draw = 0;
}

void reset_program_seams() {
  fix_random_sequence({});
}
