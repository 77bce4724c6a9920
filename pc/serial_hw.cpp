// The serial hardware of the machine: the 8259 pair, UARTs at COM1-COM4
// with their host lines, and the FOSSIL driver when it is "loaded".
#include <cstdio>
#include <cstdlib>

#include "pc/core_internal.h"
#include "pc/line.h"

namespace pc {

void reset_callers();

void install_serial_hardware(const Settings& s, bool test_machine) {
  reset_callers();
  // The UARTs first: their ports are the busiest, and the bus asks the
  // devices in order.
  install_uarts();
  install_pic();
  if (!test_machine) {
    for (int i = 0; i < 4; ++i) {
      std::string error;
      std::unique_ptr<Line> line = open_host_line(s.com[i], error);
      if (!line && !error.empty()) {
        std::fprintf(stderr, "Quorbit: PC_COM%d=%s: %s\n", i + 1, s.com[i].c_str(), error.c_str());
        std::exit(1);
      }
      attach_com_line(i, std::move(line));
    }
  }
  if (s.fossil) install_fossil();
}

}  // namespace pc
