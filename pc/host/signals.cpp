// The ending signals' handler and the notes of what it puts back. The
// handler uses only calls that are safe in a signal handler (tcsetattr,
// fcntl, write, sigaction, raise) on notes that ordinary code fills before
// it marks them used.
#include "pc/host/signals.h"

#include "pc/host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace pc {

namespace {

// Every signal whose default action ends the process, but SIGHUP (a
// hang-up, below), SIGPIPE (ignored: a closed line is a write error), the
// unused ones below and SIGKILL, which nothing can catch. The real-time
// signals, which end it too, come on top, numbered at run time.
constexpr int kFixedEndingSignals[] = {SIGTERM, SIGINT,  SIGQUIT, SIGABRT,   SIGSEGV, SIGBUS,  SIGALRM,
                                       SIGILL,  SIGFPE,  SIGTRAP, SIGSYS,    SIGXCPU, SIGVTALRM,
                                       SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int kMaxEndingSignals = NSIG;
// Signals the machine has no use for (SIGUSR1 unless a snapshot takes it)
// and SIGXFSZ, by default deaths: a file grown to the size limit is a
// write error (EFBIG) the program reports, not the end of the session.
constexpr int kUnusedSignals[] = {SIGUSR1, SIGUSR2, SIGXFSZ};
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
int g_ending[kMaxEndingSignals];
int g_ending_count = 0;
struct sigaction g_before[kMaxEndingSignals];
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
  for (int i = 0; i < g_ending_count; ++i)
    if (g_ending[i] == sig) sigaction(sig, &g_before[i], nullptr);
  errno = saved_errno;
  raise(sig);
}

// A handler, not SIG_IGN: a shell the sysop starts gets the signals back
// at their defaults by itself.
void on_unused_signal(int) {}

void list_ending_signals() {
  for (int sig : kFixedEndingSignals) g_ending[g_ending_count++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && g_ending_count < kMaxEndingSignals; ++sig)
    g_ending[g_ending_count++] = sig;
}

// True when the program was started with `sig` ignored; `before` gets the
// disposition it had.
bool found_ignored(int sig, struct sigaction* before) {
  if (sigaction(sig, nullptr, before) != 0) return true;
  return !(before->sa_flags & SA_SIGINFO) && before->sa_handler == SIG_IGN;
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
  list_ending_signals();
  struct sigaction sa {};
  sa.sa_handler = on_ending_signal;
  sigemptyset(&sa.sa_mask);
  // One ending at a time: a second signal waits until the first has put
  // the terminals back.
  for (int i = 0; i < g_ending_count; ++i) sigaddset(&sa.sa_mask, g_ending[i]);
  for (int i = 0; i < g_ending_count; ++i)
    if (!found_ignored(g_ending[i], &g_before[i])) sigaction(g_ending[i], &sa, nullptr);
  struct sigaction unused {};
  unused.sa_handler = on_unused_signal;
  sigemptyset(&unused.sa_mask);
  unused.sa_flags = SA_RESTART;
  struct sigaction old {};
  // A handler that was there before (a fuzzer's) keeps the signal.
  for (int sig : kUnusedSignals)
    if (!found_ignored(sig, &old) && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
      sigaction(sig, &unused, nullptr);
  if (found_ignored(SIGHUP, &old)) return;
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

namespace host {

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void take_signals() {
  ignore_broken_pipes();
  // Before any terminal or line is touched: each is noted as found when
  // it is first changed, and given back should a signal end the program.
  catch_ending_signals();
}

}  // namespace host

}  // namespace pc
