// Heap blocks of the machine's memory that free themselves: every block
// the RIPscrip emulator holds comes from pc::malloc, so that a machine
// whose memory has run out is answered as the emulator should answer it.
#ifndef QUORBIT_RIP_BLOCK_H
#define QUORBIT_RIP_BLOCK_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "pc/pc.h"

struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};

// count elements of T, as the machine's memory gives them (uninitialised).
template <typename T>
using Block = std::unique_ptr<T[], FreeBlock>;

// Null when the machine's memory has run out.
template <typename T>
Block<T> allocate(std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T>, "a block holds plain bytes");
  return Block<T>(static_cast<T*>(pc::malloc(sizeof(T) * count)));
}

#endif  // QUORBIT_RIP_BLOCK_H
