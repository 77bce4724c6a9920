// PC_SNAPSHOT: the local screen saved as PNG at exit and whenever the
// process gets SIGUSR1. The signal only raises a flag and writes a byte
// into a pipe; the picture is taken in the program's own thread, at the
// next service point or when the idle wait sees the pipe. The pipe is what
// makes a signal that lands just before the machine goes to sleep wake it:
// an idle door may sleep until its next deadline, a minute away.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "pc/graphics_hw.h"
#include "pc/machine.h"

namespace pc {

namespace {

volatile std::sig_atomic_t g_snapshot_wanted = 0;
int g_wake[2] = {-1, -1};  // read end watched by the idle wait, write end for the handler

void on_sigusr1(int) {
  int saved = errno;
  g_snapshot_wanted = 1;
  char byte = 1;
  if (g_wake[1] >= 0 && ::write(g_wake[1], &byte, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
  errno = saved;
}

class Snapshot : public Device {
 public:
  explicit Snapshot(std::string path) : path_(std::move(path)) {}
  void service(bool) override {
    if (!g_snapshot_wanted) return;
    g_snapshot_wanted = 0;
    save();
  }
  void flush() override { save(); }
  int poll_fd(short& events) override {
    events = POLLIN;
    return g_wake[0];
  }
  void poll_ready(short) override {
    char bytes[64];
    while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
    service(true);
  }

 private:
  void save() {
    if (!save_png(path_.c_str()))
      std::fprintf(stderr, "Quorbit: cannot write the snapshot %s\n", path_.c_str());
  }
  std::string path_;
};

Snapshot* g_snapshot = nullptr;

}  // namespace

void install_snapshot(const Settings& s, bool test_machine) {
  if (s.snapshot.empty() || test_machine) return;
  delete g_snapshot;
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  g_snapshot = new Snapshot(s.snapshot);
  attach_device(g_snapshot);
  struct sigaction sa {};
  sa.sa_handler = on_sigusr1;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns and serves it
  sigaction(SIGUSR1, &sa, nullptr);
}

}  // namespace pc
