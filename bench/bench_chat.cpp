// Idle CPU and key-to-echo time of the sysop chat, on a real clock, with
// the caller on a socket (PC_COM1=fd:3). Each figure has a baseline from
// the same run:
//  - idle CPU of the split-screen and the line chat, headless and with the
//    sysop's screen on a pty, against a process that wakes at every timer
//    tick and does nothing else (what a chat that polled at every tick
//    would cost at the least), all measured over the same seconds; the
//    door's own wait for a key is shown beside them;
//  - caller key to echo, p50 and p99, against a plain echo loop on the
//    same kind of socket read by the same reader, the keys to the chat and
//    to the loop taking turns (ABAB...), so that a load on the machine
//    falls on both.
//
// Each door runs in a child process of its own (the machine reads its
// settings once); its CPU time is read from /proc.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

using bench::Clock;
using bench::cpu_ns;
using bench::echo_loop;
using bench::ms_since;
using bench::percentile;

constexpr int kKeyPairs = 500;

[[noreturn]] void run_door(const char* mode) {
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

// The caller's end of a line, and everything it has brought.
struct CallerEnd {
  int fd = -1;
  std::string got;

  // Reads what comes until `quiet_ms` pass without a byte.
  void drain(int quiet_ms) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    ssize_t n;
    while (::poll(&p, 1, quiet_ms) > 0 && (n = ::read(fd, buf, sizeof buf)) > 0)
      got.append(buf, static_cast<size_t>(n));
  }
  // Milliseconds from sending `key` until `back` has come after it, or -1.
  double echo_ms(const char* key, const std::string& back) {
    size_t from = got.size();
    auto t0 = Clock::now();
    if (::write(fd, key, std::strlen(key)) != static_cast<ssize_t>(std::strlen(key))) return -1;
    while (got.find(back, from) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return -1;
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return -1;
      got.append(buf, static_cast<size_t>(n));
    }
    return ms_since(t0);
  }
};

struct Child {
  pid_t pid = -1;
  CallerEnd caller;
  int screen = -1;  // master of the sysop's pty, -1 when headless

  ~Child() {
    bench::close_fd(caller.fd);  // the caller hangs up
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    bench::close_fd(screen);
  }
};

// A door in `mode` with the caller on a socket; with `sysop`, the local
// screen is drawn on a pty that is the door's controlling terminal.
void start_door(Child& c, const char* self, const char* mode, bool sysop) {
  int line[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) return;
  bench::Pty screen;
  if (sysop) screen = bench::raw_pty();
  c.pid = ::fork();
  if (c.pid == 0) {
    ::setsid();
    ::dup2(line[0], 3);
    ::fcntl(3, F_SETFD, 0);  // the door's line stays open across exec
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (sysop) {
      int t = ::open(screen.slave.c_str(), O_RDWR);
      ::ioctl(t, TIOCSCTTY, 0);
      ::dup2(t, 0);
      ::dup2(t, 1);
    }
    ::setenv("PC_COM1", "fd:3", 1);
    ::setenv("PC_DISPLAY", sysop ? "tty" : "none", 1);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(self, self, "--door", mode, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(line[0]);
  c.caller.fd = line[1];
  if (sysop) {
    c.screen = screen.master;
    bench::close_fd(screen.hold);
  }
}

// Reads whatever the sysop's screen has drawn, so that its pty never fills.
void drain_screen(int fd) {
  if (fd < 0) return;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && ::read(fd, buf, sizeof buf) > 0) {
  }
}

// A process that wakes at every timer tick and does nothing else.
pid_t tick_waiter() {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::poll(nullptr, 0, 55);
  }
  return pid;
}

void idle_cpu(const char* self, double seconds) {
  std::printf("Idle CPU over %.0f s (share of one core), all at the same time:\n", seconds);
  struct Row {
    const char* name;
    const char* mode;
    bool sysop;
    bool is_chat;
  };
  const Row rows[] = {
      {"split chat, headless", "split", false, true},
      {"split chat, sysop's screen", "split", true, true},
      {"line chat, headless", "line", false, true},
      {"line chat, sysop's screen", "line", true, true},
      {"key wait, headless", "wait", false, false},
  };
  constexpr size_t kRows = sizeof rows / sizeof rows[0];
  Child doors[kRows];
  for (size_t i = 0; i < kRows; ++i) start_door(doors[i], self, rows[i].mode, rows[i].sysop);
  // Start-up and the chat's first screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (Child& d : doors) {
    d.caller.drain(50);
    drain_screen(d.screen);
  }
  pid_t base = tick_waiter();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::vector<pid_t> pids{base};
  for (Child& d : doors) pids.push_back(d.pid);
  std::vector<double> before;
  for (pid_t p : pids) before.push_back(cpu_ns(p));
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall_ns = ms_since(t0) * 1e6;
  std::vector<double> share;
  for (size_t i = 0; i < pids.size(); ++i)
    share.push_back(before[i] < 0 ? -1 : 100.0 * (cpu_ns(pids[i]) - before[i]) / wall_ns);
  kill(base, SIGTERM);
  waitpid(base, nullptr, 0);

  std::printf("  %-28s %8.5f %%\n", "tick waiter (baseline)", share[0]);
  bool met = share[0] > 0;
  for (size_t i = 0; i < kRows; ++i) {
    double s = share[i + 1];
    bool ok = s >= 0 && s < 0.05;
    if (rows[i].is_chat) met = met && ok;
    std::printf("  %-28s %8.5f %%   %.3fx baseline%s\n", rows[i].name, s,
                share[0] > 0 ? s / share[0] : 0.0, ok ? "" : "   over 0.05 %");
  }
  std::printf("  goal (every idle chat under 0.05 %% of a core, as the idle door): %s\n",
              met ? "met" : "NOT met");
  std::fflush(stdout);
}

// Caller key to echo for one chat, against an echo loop on a socketpair
// of its own. A typed key and a backspace take turns, so the chat's line
// never fills and every echo is as short as the first.
bool key_echo(const char* self, const char* mode) {
  Child door;
  start_door(door, self, mode, false);
  door.caller.drain(500);
  // The first key makes the caller the writer (a colour and a cursor
  // move); the keys measured come after it.
  if (door.caller.echo_ms("w", "w") < 0) {
    std::printf("  %-6s the chat never echoed\n", mode);
    return false;
  }
  door.caller.drain(50);

  int line[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) return false;
  Child loop;
  loop.pid = ::fork();
  if (loop.pid == 0) {
    ::close(line[1]);
    echo_loop(line[0]);
  }
  ::close(line[0]);
  loop.caller.fd = line[1];

  std::vector<double> d, b;
  for (int i = 0; i < kKeyPairs; ++i) {
    for (const char* key : {"x", "\b"}) {
      // The caller types at a human pace, so each key finds the chat
      // asleep again.
      double ms = door.caller.echo_ms(key, key[0] == '\b' ? "\b \b" : key);
      if (ms >= 0) d.push_back(ms);
      std::this_thread::sleep_for(std::chrono::microseconds(700 + (i * 7919) % 1000));
      ms = loop.caller.echo_ms(key, key);
      if (ms >= 0) b.push_back(ms);
      std::this_thread::sleep_for(std::chrono::microseconds(700 + (i * 6007) % 1000));
    }
  }
  double d50 = percentile(d, 0.5), d99 = percentile(d, 0.99);
  double b50 = percentile(b, 0.5), b99 = percentile(b, 0.99);
  bool ok = d.size() == 2u * kKeyPairs && d99 >= 0 && d99 < 1.0;
  std::printf("  %-6s echo loop p50 %.3f ms p99 %.3f ms   chat p50 %.3f ms p99 %.3f ms"
              "   ratio p50 %.1fx p99 %.1fx   (%zu of %d keys)%s\n",
              mode, b50, b99, d50, d99, d50 / b50, d99 / b99, d.size(), 2 * kKeyPairs,
              ok ? "" : "   p99 over 1 ms");
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--door") == 0) run_door(argv[2]);
  signal(SIGPIPE, SIG_IGN);
  double seconds = 65;
  std::string only;  // idle or echo; empty for both
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
    if (std::strncmp(argv[i], "--only=", 7) == 0) only = argv[i] + 7;
  }
  const char* self = "/proc/self/exe";
  char path[4096];
  ssize_t n = ::readlink(self, path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    self = path;
  }

  if (only.empty() || only == "idle") idle_cpu(self, seconds);
  if (only.empty() || only == "echo") {
    std::printf("Caller key to echo in chat, %d keys each:\n", 2 * kKeyPairs);
    bool met = true;
    for (const char* mode : {"split", "line"}) met = key_echo(self, mode) && met;
    std::printf("  goal (chat echo p99 under 1 ms): %s\n", met ? "met" : "NOT met");
  }
  return 0;
}
