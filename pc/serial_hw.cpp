// Placeholder until the UART, PIC and FOSSIL models land: no serial
// hardware, no interrupt requests.
#include "pc/machine.h"

namespace pc {

void install_serial_hardware(const Settings&, bool) {}
int pic_acknowledge() { return -1; }
void raise_irq(int) {}
void lower_irq(int) {}

}  // namespace pc
