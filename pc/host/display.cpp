// Which local screen the machine gets: the sysop's terminal, a window, or
// none (headless), as PC_DISPLAY says.
#include <fcntl.h>
#include <unistd.h>

#include "pc/core_internal.h"
#include "pc/host/tty.h"

namespace pc {

namespace {

// The controlling terminal, unless it is the caller's line (a BBS that
// runs the door on a pty as its standard I/O) or belongs to another job
// (a door started in the background would be stopped by its first
// terminal write).
Display* open_sysop_terminal(const Settings& s) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (is_callers_line(fd, s) || ::tcgetpgrp(fd) != ::getpgrp()) {
    ::close(fd);
    return nullptr;
  }
  return create_tty_display(fd);
}

}  // namespace

Display* create_host_display(const Settings& s) {
  if (s.display_set && s.display == DisplayKind::kNone) return nullptr;
  if (s.display_set && s.display == DisplayKind::kWindow) {
    if (Display* window = create_window_display(s)) return window;
  }
  return open_sysop_terminal(s);
}

}  // namespace pc
