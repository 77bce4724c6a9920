// The machine object and its one reset (pc/state.h).
#include "pc/state.h"

#include "pc/core_internal.h"

namespace pc {

MachineState machine;

void reset_machine_state(const Settings& s, const MachineStart& start) {
  machine.settings = s;
  machine.core = CoreState{};
  machine.clock = ClockState{};
  machine.bios = BiosState{};
  machine.files = FileState{};
  machine.console = ConsoleState{};
  // Each part then sets up what a PC has at power-on (memory, vectors, the
  // BIOS data area), in the order the parts depend on each other.
  reset_core();
  reset_clock(start, s.clock_scale);
  reset_bios();
  reset_files(s);
  install_serial_hardware(s, start.test_machine);
  install_graphics_hardware(s, start.test_machine);
}

}  // namespace pc
