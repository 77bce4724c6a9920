// Placeholder until the terminal backend lands: always headless.
#include "pc/machine.h"

namespace pc {

Display* create_host_display(const Settings&) { return nullptr; }
int spawn_shell() { return -1; }

}  // namespace pc
