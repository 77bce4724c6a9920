// Placeholder until the serial driver lands with its own FOSSIL detection:
// a FOSSIL driver leaves its signature 1954h in the word 6 bytes past the
// entry point that the INT 14h vector holds.
#include "door/session.h"
#include "pc/pc.h"
#include "serial/serial.h"

int OxDetectFOSSIL() {
  uint16_t off = pc::peek(0, 0x14 * 4);
  uint16_t seg = pc::peek(0, 0x14 * 4 + 2);
  OxFOSSIL = pc::peek(seg, static_cast<uint16_t>(off + 6)) == 0x1954 ? 1 : 0;
  return OxFOSSIL;
}
