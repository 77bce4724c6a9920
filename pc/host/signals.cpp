// The ending signals' handler and the notes of what it puts back. The
// handler uses only calls that are safe in a signal handler (tcsetattr,
// fcntl, write, sigaction, raise) on notes that ordinary code fills before
// it marks them used.
#include "pc/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace pc {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGALRM};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
// The sysop's terminal, a line's one or two descriptors, a few to spare.
constexpr int kNotes = 8;
constexpr size_t kFarewellSize = 64;

struct Found {
  volatile sig_atomic_t used = 0;
  int fd = -1;
  int flags = -1;
  bool has_settings = false;
  struct termios settings {};
  char farewell[kFarewellSize] = {};
  size_t farewell_length = 0;
};

Found g_found[kNotes];
struct sigaction g_before[kSignalCount];
volatile sig_atomic_t g_hangup = 0;

void give_back_everything() {
  for (Found& f : g_found) {
    if (!f.used) continue;
    f.used = 0;
    if (f.farewell_length > 0) (void)!::write(f.fd, f.farewell, f.farewell_length);
    if (f.has_settings) tcsetattr(f.fd, TCSANOW, &f.settings);
    if (f.flags >= 0) fcntl(f.fd, F_SETFL, f.flags);
  }
}

void on_ending_signal(int sig) {
  int saved_errno = errno;
  give_back_everything();
  // Then the program dies of the signal as it would have without this
  // handler: the disposition from before comes back and the signal is
  // raised again (for a fault, the faulting instruction raises it anew).
  for (int i = 0; i < kSignalCount; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &g_before[i], nullptr);
  errno = saved_errno;
  raise(sig);
}

int g_wake[2] = {-1, -1};

void on_hangup(int) {
  g_hangup = 1;
  wake_idle_from_signal();
}

}  // namespace

void catch_ending_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  prepare_signal_wake();
  struct sigaction sa {};
  sa.sa_handler = on_ending_signal;
  sigemptyset(&sa.sa_mask);
  // One ending at a time: a second signal waits until the first has put
  // the terminals back.
  for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kEndingSignals[i], nullptr, &g_before[i]) != 0) continue;
    if (!(g_before[i].sa_flags & SA_SIGINFO) && g_before[i].sa_handler == SIG_IGN) continue;
    sigaction(kEndingSignals[i], &sa, nullptr);
  }
  struct sigaction old {};
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction hup {};
  hup.sa_handler = on_hangup;
  sigemptyset(&hup.sa_mask);
  sigaction(SIGHUP, &hup, nullptr);
}

int note_found(int fd, int flags, const struct termios* settings, const char* farewell) {
  for (int i = 0; i < kNotes; ++i) {
    Found& f = g_found[i];
    if (f.used) continue;
    f.fd = fd;
    f.flags = flags;
    f.has_settings = settings != nullptr;
    if (settings) f.settings = *settings;
    f.farewell_length = 0;
    if (farewell) {
      size_t n = std::strlen(farewell);
      if (n >= kFarewellSize) n = 0;  // a terminal's own strings are short; none rather than half
      std::memcpy(f.farewell, farewell, n);
      f.farewell_length = n;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    f.used = 1;
    return i;
  }
  return -1;
}

void forget_found(int note) {
  if (note >= 0 && note < kNotes) g_found[note].used = 0;
}

bool hangup_signalled() { return g_hangup != 0; }

void prepare_signal_wake() {
  static bool made = false;
  if (made) return;
  made = true;
  if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
}

void wake_idle_from_signal() {
  int saved_errno = errno;
  char byte = 1;
  // A full pipe already holds a wake-up.
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], &byte, 1);
  errno = saved_errno;
}

int signal_wake_fd() { return g_wake[0]; }

void drain_signal_wake() {
  char bytes[64];
  if (g_wake[0] >= 0)
    while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace pc
