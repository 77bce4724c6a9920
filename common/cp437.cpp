// The two directions of the code page 437 table.
#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace {

constexpr int kUpperHalf = 0x80;

// The upper half sorted by character, for typed and read text.
using Reverse = std::array<std::pair<char32_t, uint8_t>, 256 - kUpperHalf>;

Reverse sorted_upper_half() {
  Reverse t{};
  for (int i = kUpperHalf; i < 256; ++i)
    t[i - kUpperHalf] = {kCp437Unicode[i], static_cast<uint8_t>(i)};
  std::sort(t.begin(), t.end());
  // A character stands for one byte only, and never for an ASCII one.
  assert(std::adjacent_find(t.begin(), t.end(), [](auto& a, auto& b) { return a.first == b.first; }) ==
         t.end());
  assert(t.front().first >= kUpperHalf);
  return t;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) { return kCp437Unicode[byte]; }

int unicode_to_cp437(char32_t ch) {
  if (ch < kUpperHalf) return static_cast<int>(ch);
  static const Reverse table = sorted_upper_half();
  auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, uint8_t>{ch, 0});
  if (it == table.end() || it->first != ch) return -1;
  return it->second;
}
