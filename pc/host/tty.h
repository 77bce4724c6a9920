// The sysop's terminal backend of the virtual PC: the text screen drawn on a
// terminal with ncursesw, the terminal's keys as BIOS key codes, and the
// command shell run on that terminal. For pc/host and the tests of pc/.
#ifndef QUORBIT_PC_HOST_TTY_H
#define QUORBIT_PC_HOST_TTY_H

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace pc {

// A terminal display on an open terminal descriptor: the sysop's /dev/tty,
// or a pty slave in a test. The display owns fd from then on (it is closed
// even when the display cannot be made). nullptr when the terminal cannot
// be set up (unknown TERM, not a terminal).
Display* create_tty_display(int fd);

// The terminal descriptor of a display made by create_tty_display, or -1
// for any other display (or none).
int tty_display_fd(Display* display);

}  // namespace pc

#endif  // QUORBIT_PC_HOST_TTY_H
