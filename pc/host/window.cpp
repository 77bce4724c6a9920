// Placeholder until the window backend lands: no window.
#include "pc/machine.h"

namespace pc {

Display* create_window_display(const Settings&) { return nullptr; }

}  // namespace pc
