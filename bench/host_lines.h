// What the benchmarks that run the door as a separate process share: wall
// time, percentiles, raw ptys and loopback sockets for the caller's end,
// and the processor time a process has used.
#ifndef QUORBIT_BENCH_HOST_LINES_H
#define QUORBIT_BENCH_HOST_LINES_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The value at share p (0 to 1) of the sorted samples; -1 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

inline void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A raw 80 x 25 pty whose slave end the parent keeps open (close-on-exec)
// until the far end is done with it: a master whose slave nobody holds
// reads as an error, which would look like a caller who hung up before
// the program started.
struct Pty {
  int master = -1;
  int hold = -1;
  std::string slave;
};

inline Pty raw_pty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);  // no child may keep it
  grantpt(p.master);
  unlockpt(p.master);
  p.slave = ptsname(p.master);
  p.hold = ::open(p.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t {};
  tcgetattr(p.hold, &t);
  cfmakeraw(&t);
  tcsetattr(p.hold, TCSANOW, &t);
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(p.hold, TIOCSWINSZ, &ws);
  return p;
}

inline void no_delay(int s) {
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A socket listening on a free loopback port (close-on-exec), and the port.
inline int listener_on(int& port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(s, 1);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

// A loopback port nobody listens on, for a program that binds it itself.
inline int free_port() {
  int port = 0;
  ::close(listener_on(port));
  return port;
}

// Connects to a loopback port, trying again until something listens
// there: a refused connection is not a caller, so it takes nothing from
// the program that is still starting. -1 after timeout_ms.
inline int connect_to(int port, int timeout_ms = 20000) {
  auto t0 = Clock::now();
  while (ms_since(t0) < timeout_ms) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      no_delay(s);
      return s;
    }
    ::close(s);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

// What the scheduler has counted for a process, in nanoseconds: its time
// on a processor, and its time ready to run but waiting for one (the
// clock-tick counts of /proc/PID/stat are 10 ms coarse, more than an idle
// door uses in seconds); -1 each when they cannot be read.
struct SchedNs {
  double run = -1;
  double wait = -1;
};
inline SchedNs sched_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double run = -1, wait = -1;
  if (!(in >> run >> wait)) return {};
  return {run, wait};
}

// Time a process has run on a processor, in nanoseconds; -1 when it
// cannot be read.
inline double cpu_ns(pid_t pid) { return sched_ns(pid).run; }

// A plain echo loop on one descriptor, for a child process: the least any
// program answering a key can cost on that line. It ends the process when
// the other end hangs up.
[[noreturn]] inline void echo_loop(int fd) {
  char buf[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) ::_exit(1);
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) ::_exit(0);
    if (::write(fd, buf, static_cast<size_t>(n)) != n) ::_exit(1);
  }
}

}  // namespace bench

#endif  // QUORBIT_BENCH_HOST_LINES_H
