// Idle CPU and key-to-echo time of the sysop chat, on a real clock, with
// the caller on a socket (PC_COM1=fd:3) and no local screen. The baseline,
// in the same run, is the door's own wait for a key (OxGetch) echoing what
// it gets: chat polls keyboard and line itself, without a time slice, and
// must still cost no more than that wait and answer as fast.
//
// Each door runs in a child process of its own (the machine reads its
// settings once); its CPU time is read from /proc while it sits idle, then
// the caller types one byte at a time and waits for it to come back.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/host_lines.h"
#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void run_door(const char* mode) {
  ox_reset_session();
  detect_multitasker();
  UIInitialize();
  Terminal = new OXANSIEMULATORCLASS();
  long s = seconds_since_midnight();
  timeonh = static_cast<int16_t>(s / 3600);
  timeonm = static_cast<int16_t>(s / 60 % 60);
  timeons = static_cast<int16_t>(s % 60);
  OxMinutesLeft = 60;
  OxBaudRate = 38400;
  OxSerialPort = 1;
  OxCommOpen(1);
  OxCommSetPort(OxBaudRate, 8, 0, 1);
  // Each ends when the caller hangs up.
  if (std::strcmp(mode, "wait") == 0) {
    for (;;) OxPutch(OxGetch());
  }
  OxAnsiColor = std::strcmp(mode, "split") == 0 ? 1 : 0;
  chat_session();
  pc::exit(0);
}

void drain(int fd, int quiet_ms) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, quiet_ms) > 0 && ::read(fd, buf, sizeof buf) > 0) {
  }
}

// Microseconds until the byte typed comes back, or -1.
double echo_time(int fd, char byte) {
  auto t0 = Clock::now();
  if (::write(fd, &byte, 1) != 1) return -1;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return -1;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return -1;
    if (std::memchr(buf, byte, static_cast<size_t>(n)))
      return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
}

struct Result {
  double cpu_percent = -1;
  double median_us = -1, worst_us = -1;
};

Result measure(const char* self, const char* mode, double seconds, int echoes) {
  Result r;
  int line[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return r;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(line[0], 3);
    ::close(line[1]);
    ::setenv("PC_COM1", "fd:3", 1);
    ::setenv("PC_DISPLAY", "none", 1);
    ::execl(self, self, "--door", mode, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(line[0]);
  drain(line[1], 500);  // start-up and the chat's first screen

  double cpu0 = bench::cpu_ns(pid);
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu_percent = 100.0 * (bench::cpu_ns(pid) - cpu0) / 1e9 / wall;

  // The first byte makes the caller the writer (a colour and a cursor
  // move); the ones measured come after it, fewer than fill a pane's row.
  echo_time(line[1], 'w');
  drain(line[1], 50);
  std::vector<double> times;
  for (int i = 0; i < echoes; ++i) {
    double t = echo_time(line[1], 'x');
    if (t < 0) break;
    times.push_back(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(line[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (static_cast<int>(times.size()) == echoes) {
    std::sort(times.begin(), times.end());
    r.median_us = times[times.size() / 2];
    r.worst_us = times.back();
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--door") == 0) run_door(argv[2]);
  double seconds = 5;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
  const char* self = "/proc/self/exe";
  char path[4096];
  ssize_t n = ::readlink(self, path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    self = path;
  }

  std::printf("Sysop chat against the door's key wait, idle %.0f s, then 40 echoes:\n", seconds);
  Result base = measure(self, "wait", seconds, 40);
  std::printf("  %-10s %7.3f %% of a core  echo median %7.0f us  worst %7.0f us\n", "key wait",
              base.cpu_percent, base.median_us, base.worst_us);
  bool met = base.cpu_percent >= 0 && base.median_us > 0;
  for (const char* mode : {"split", "line"}) {
    Result r = measure(self, mode, seconds, 40);
    bool ok = r.cpu_percent >= 0 && r.cpu_percent < 0.5 && r.median_us > 0 &&
              r.median_us <= 2 * base.median_us + 1000;
    met = met && ok;
    std::printf("  %-10s %7.3f %% of a core  echo median %7.0f us  worst %7.0f us  (%.1f x, %.1f x)\n",
                mode, r.cpu_percent, r.median_us, r.worst_us,
                base.cpu_percent > 0 ? r.cpu_percent / base.cpu_percent : 0.0,
                base.median_us > 0 ? r.median_us / base.median_us : 0.0);
  }
  std::printf("Goal (idle chat under 0.5 %% of a core, echo median within twice the key wait's plus 1 ms): %s\n",
              met ? "met" : "NOT met");
  return 0;
}
