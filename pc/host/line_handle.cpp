// A line the parent process hands over: the descriptor of the caller's
// socket or serial device that a BBS of today names in its drop file. It
// becomes the line of a COM port as PC_COMn=fd:N would make it, and from
// then on the machine treats it as the caller's line everywhere.
#include <fcntl.h>

#include <cassert>
#include <climits>
#include <optional>
#include <string>

#include "pc/core_internal.h"
#include "pc/host/line_fd.h"
#include "pc/host/tty.h"

namespace pc {

void set_settings(const Settings& s);

namespace {

// A BBS that runs the door on a terminal may name that very terminal as
// the handle. The sysop's screen was opened on it at start, before anyone
// knew: it is given back at once, and the door runs headless, so nothing
// meant for the sysop reaches the caller from here on.
void leave_callers_terminal(int fd) {
  Display* d = display();
  int tty = tty_display_fd(d);
  if (tty < 0 || !same_host_file(tty, fd)) return;
  d->suspend();
  set_display(nullptr);
}

}  // namespace

std::string use_line_handle(int com, long handle, bool telnet) {
  boot_once();
  if (com < 1 || com > 4) return "no such port";
  int index = com - 1;
  if (com_line(index) || line_waits_for_answer(index)) return "";
  if (handle < 0 || handle > INT_MAX || fcntl(static_cast<int>(handle), F_GETFD) < 0)
    return "descriptor " + std::to_string(handle) + " is not open";
  int fd = static_cast<int>(handle);

  // The options of the port's setting (PC_COMn=none,utf8) apply to the
  // line it is handed.
  std::optional<LineSpec> spec = parse_line_spec(settings().com[index]);
  assert(spec && "the settings hold only values the grammar takes");
  spec->kind = LineSpec::Kind::kFd;
  spec->fd = fd;
  std::unique_ptr<Line> line = telnet ? joined_telnet_line(fd, false) : fd_line(fd, false);

  Settings s = settings();
  s.com[index] = "fd:" + std::to_string(fd) + spec->options;
  set_settings(s);
  leave_callers_terminal(fd);
  attach_com_line(index, with_line_options(std::move(line), *spec));
  return "";
}

}  // namespace pc
