// The serial hardware of the machine: the 8259 pair, UARTs at COM1-COM4
// with their host lines, and the FOSSIL driver when it is "loaded".
#include <cstdio>
#include <cstdlib>

#include "pc/core_internal.h"
#include "pc/line.h"
#include "pc/line_spec.h"

namespace pc {

void install_serial_hardware(const Settings& s, bool test_machine) {
  // The UARTs first: their ports are the busiest, and the bus asks the
  // devices in order.
  install_uarts();
  install_pic();
  if (!test_machine) {
    for (int i = 0; i < 4; ++i) {
      std::string error;
      std::unique_ptr<Line> line = open_boot_line(i, s.com[i], error);
      if (!line && !error.empty()) {
        machine_message(s, "PC_COM%d=%s: %s", i + 1, s.com[i].c_str(), error.c_str());
        std::exit(1);
      }
      attach_com_line(i, std::move(line));
    }
  }
  // The interrupt line each port's card is jumpered to, when it is not
  // the usual one: a door configured for a nonstandard IRQ finds its
  // UART there.
  for (int i = 0; i < 4; ++i)
    if (int line = com_irq_option(s.com[i])) wire_com_irq(i, line);
  if (s.fossil) install_fossil();
}

int com_irq_option(const std::string& text) {
  std::optional<LineSpec> spec = parse_line_spec(text);
  return spec ? spec->irq : 0;
}

}  // namespace pc
