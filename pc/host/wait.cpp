// The machine's idle wait on the host: one poll() over the devices'
// descriptors and the pipe through which a signal's note ends the wait.
#include <poll.h>

#include <cassert>
#include <vector>

#include "pc/host.h"
#include "pc/host/signals.h"

namespace pc::host {

bool wait(std::vector<Waiting>& waiting, int timeout_ms) {
  assert(timeout_ms >= 0);
  std::vector<pollfd> fds;
  fds.reserve(waiting.size() + 1);
  for (const Waiting& w : waiting) fds.push_back(pollfd{w.fd, w.for_room ? short{POLLOUT} : w.events, 0});
  // A signal that left a note for the program (a hang-up, a snapshot)
  // ends the wait through its pipe.
  const int signal_fd = signal_wake_fd();
  if (signal_fd >= 0) fds.push_back(pollfd{signal_fd, POLLIN, 0});
  int n = ::poll(fds.data(), fds.size(), timeout_ms);
  if (n <= 0) return false;
  for (size_t i = 0; i < waiting.size(); ++i) {
    waiting[i].revents = fds[i].revents;
    waiting[i].ready = fds[i].revents != 0;
  }
  if (signal_fd >= 0 && fds.back().revents) drain_signal_wake();
  return true;
}

}  // namespace pc::host
