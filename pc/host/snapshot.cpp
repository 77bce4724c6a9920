// PC_SNAPSHOT: the local screen saved as PNG at exit and whenever the
// process gets SIGUSR1. The signal only raises a flag and wakes the idle
// wait (pc/host/signals.h); the picture is taken in the program's own
// thread, at the next service point.
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "pc/core_internal.h"
#include "pc/graphics_hw.h"
#include "pc/host/signals.h"
#include "pc/machine.h"

namespace pc {

namespace {

volatile std::sig_atomic_t g_snapshot_wanted = 0;

void on_sigusr1(int) {
  g_snapshot_wanted = 1;
  wake_idle_from_signal();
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

 private:
  void save() {
    if (!save_png(path_.c_str()))
      machine_message(settings(), "cannot write the snapshot %s", path_.c_str());
  }
  std::string path_;
};

Snapshot* g_snapshot = nullptr;

}  // namespace

void install_snapshot(const Settings& s, bool test_machine) {
  if (s.snapshot.empty() || test_machine) return;
  delete g_snapshot;
  prepare_signal_wake();
  g_snapshot = new Snapshot(s.snapshot);
  attach_device(g_snapshot);
  struct sigaction sa {};
  sa.sa_handler = on_sigusr1;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns and serves it
  sigaction(SIGUSR1, &sa, nullptr);
}

}  // namespace pc
