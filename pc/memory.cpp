// The machine's memory as the programs ask for it. On a test machine the
// harness can make it run out, so that the programs' answers to a full
// heap are seen to work.
#include <cstdlib>

#include "pc/harness.h"
#include "pc/pc.h"

namespace pc {

void* malloc(size_t size) {
  if (g_harness && g_harness->refuses_allocation(size)) return nullptr;
  return std::malloc(size);
}

}  // namespace pc
