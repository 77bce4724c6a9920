// Placeholder until the EGA planar model lands: the A000h window reads 0.
#include "pc/machine.h"

namespace pc {

void install_graphics_hardware(const Settings&, bool) {}
uint8_t ega_read(uint32_t) { return 0; }
void ega_write(uint32_t, uint8_t) {}

}  // namespace pc
