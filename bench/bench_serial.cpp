// Serial line throughput and latency, door against `cat` in the same run.
//
// Throughput: 1 MB from the door (OxCommPutch, UART path) to a reader on
// the other side of a pty and of a loopback telnet line, against `cat` of
// the same bytes over the same kind of line. Each run is a child process
// (the machine reads its settings once), timed from the first byte at the
// reader to the last, so that neither sender's start counts; the reader
// checks every byte against the payload. The median of five runs is
// reported. Every byte of a screen file takes this path, so its goal is
// the screen file's on the same line: within 3x of cat over a pty, 5x
// over telnet.
//
// Latency: a caller key over loopback telnet to the door, which reads it
// and echoes it; the round trip bounds the key-to-read time from above.
// Baseline: `cat` echoing on the same kind of socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/host_lines.h"
#include "door/session.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

using bench::Clock;
using bench::connect_to;
using bench::listener_on;
using bench::median;
using bench::ms_since;
using bench::no_delay;
using bench::percentile;
using bench::Pty;
using bench::raw_pty;
constexpr size_t kPayload = 1 << 20;
constexpr int kRuns = 5;
constexpr int kEchoes = 2000;

std::string g_self;
std::string g_payload;  // what every run sends, and every reader checks

std::string payload() {
  // Printable bytes, no 0xFF and no line ends, so that both senders put
  // exactly these bytes on the wire.
  std::string s(kPayload, ' ');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(' ' + (i * 31 + i / 97) % 95);
  return s;
}

// ------------------------------------------------------ the door side ---

// COM1 as the door opens it. A listen: line takes its caller only when
// answered, as the door does once its configuration is read.
void open_port() {
  OxSerialPort = 1;
  OxBaudRate = 115200;
  if (!pc::answer_line(1).empty()) pc::exit(1);  // the reader sees no bytes
  OxCommOpen(1);
  OxCommSetPort(115200, 8, 0, 1);
}

int door_send() {
  std::string p = payload();
  open_port();
  auto t0 = Clock::now();
  for (unsigned char c : p) OxCommPutch(c);
  if (getenv("QB_BENCH_TRACE")) std::fprintf(stderr, "putch loop %.1f ms\n", ms_since(t0));
  OxCommClose();
  pc::exit(0);
}

int door_echo() {
  open_port();
  while (OxCommIsCarrier()) {
    if (OxCommKeyPressed())
      OxCommPutch(OxCommGetch());
    else
      pc::idle();
  }
  OxCommClose();
  pc::exit(0);
}

// ---------------------------------------------------- the caller side ---

// A run's reader found the stream wrong after `got` good bytes: -1, and
// where it went wrong under QB_BENCH_TRACE.
double trace_short(size_t got, const char* what) {
  if (getenv("QB_BENCH_TRACE")) std::fprintf(stderr, "the stream %s after %zu bytes of the payload\n", what, got);
  return -1;
}

// Reads the payload as it comes, every data byte checked against it;
// telnet commands (IAC x y, as the door's negotiation sends them) are
// passed over when `telnet`. The milliseconds from the read that brought
// the first data byte to the one that brought the last, or -1 for a
// stream that ends early or differs.
double read_payload(int fd, bool telnet) {
  const std::string& want = g_payload;
  size_t got = 0;
  int skip = 0;
  Clock::time_point first;
  std::vector<char> buf(1 << 16);
  while (got < want.size()) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) return trace_short(got, "ends");
    for (ssize_t i = 0; i < n; ++i) {
      if (skip > 0) {
        --skip;
      } else if (telnet && static_cast<uint8_t>(buf[i]) == 0xFF) {
        skip = 2;
      } else {
        if (got == 0) first = Clock::now();
        if (got == want.size() || buf[i] != want[got]) return trace_short(got, "differs");
        ++got;
      }
    }
  }
  return ms_since(first);
}

pid_t spawn(const std::vector<std::string>& env, const std::vector<std::string>& argv,
            int out_fd = -1, int in_fd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  if (out_fd >= 0) dup2(out_fd, 1);
  if (in_fd >= 0) dup2(in_fd, 0);
  int devnull = ::open("/dev/null", O_WRONLY);
  dup2(devnull, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void reap(pid_t pid) {
  int status;
  waitpid(pid, &status, 0);
}

double pty_run(bool door, const std::string& file) {
  Pty p = raw_pty();
  pid_t pid;
  if (door) {
    pid = spawn({"PC_COM1=" + p.slave, "PC_DISPLAY=none"}, {g_self, "--door-send"});
  } else {
    int s = ::open(p.slave.c_str(), O_RDWR | O_NOCTTY);
    pid = spawn({}, {"cat", file}, s);
    ::close(s);
  }
  double ms = read_payload(p.master, false);
  reap(pid);
  ::close(p.hold);
  ::close(p.master);
  return ms;
}

// The sending side listens and the reader connects, for both senders: the
// door through listen:, cat on a socket accepted for it.
pid_t start_on_socket(bool door, const std::vector<std::string>& door_args,
                      const std::vector<std::string>& cat_args, bool cat_reads, int& port) {
  if (door) {
    int l = listener_on(port);
    ::close(l);  // the door binds the port itself
    return spawn({"PC_COM1=listen:127.0.0.1:" + std::to_string(port), "PC_DISPLAY=none"},
                 door_args);
  }
  int l = listener_on(port);
  pid_t pid = fork();
  if (pid == 0) {
    int c = accept(l, nullptr, nullptr);
    no_delay(c);
    dup2(c, 1);
    if (cat_reads) dup2(c, 0);
    std::vector<char*> args;
    for (const std::string& a : cat_args) args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ::close(l);
  return pid;
}

double telnet_run(bool door, const std::string& file) {
  int port;
  pid_t pid = start_on_socket(door, {g_self, "--door-send"}, {"cat", file}, false, port);
  int s = connect_to(port);
  double ms = s >= 0 ? read_payload(s, door) : -1;
  if (s >= 0) ::close(s);
  reap(pid);
  return ms;
}

std::vector<double> echo_run(bool door) {
  int port;
  pid_t pid = start_on_socket(door, {g_self, "--door-echo"}, {"cat"}, true, port);
  int s = connect_to(port);
  std::vector<double> rtt;
  if (s >= 0) {
    if (door) {  // the door's negotiation comes first
      char buf[64];
      pollfd p{s, POLLIN, 0};
      while (::poll(&p, 1, 100) > 0 && ::read(s, buf, sizeof buf) > 0) {
      }
    }
    for (int i = 0; i < kEchoes; ++i) {
      char c = static_cast<char>('a' + i % 26), back = 0;
      auto t0 = Clock::now();
      if (::write(s, &c, 1) != 1 || ::read(s, &back, 1) != 1 || back != c) break;
      rtt.push_back(ms_since(t0));
    }
    ::close(s);
  }
  reap(pid);
  return rtt;
}

template <typename Run>
void throughput(const char* line, Run run, const std::string& file, double goal) {
  std::vector<double> cat, door;
  for (int i = 0; i < kRuns; ++i) {
    cat.push_back(run(false, file));
    door.push_back(run(true, file));
  }
  double c = median(cat), d = median(door);
  // A run whose reader found a byte missing or wrong counts as -1, which
  // no median hides: every run must be whole.
  bool whole = std::all_of(cat.begin(), cat.end(), [](double ms) { return ms >= 0; }) &&
               std::all_of(door.begin(), door.end(), [](double ms) { return ms >= 0; });
  bool met = whole && d / c <= goal;
  std::printf("1 MB over %-7s cat %8.2f ms   door %8.2f ms   ratio %.2f  (goal within %.0fx of cat,"
              " as a screen file: %s)%s\n",
              line, c, d, d / c, goal, met ? "met" : "NOT met",
              whole ? "   every byte as sent" : "   WRONG OR MISSING BYTES");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  g_self = argv[0];
  if (argc > 1 && std::strcmp(argv[1], "--door-send") == 0) return door_send();
  if (argc > 1 && std::strcmp(argv[1], "--door-echo") == 0) return door_echo();
  signal(SIGPIPE, SIG_IGN);

  char file[] = "/tmp/qb_bench_serial_XXXXXX";
  int fd = mkstemp(file);
  g_payload = payload();
  const std::string& p = g_payload;
  if (fd < 0 || ::write(fd, p.data(), p.size()) != static_cast<ssize_t>(p.size())) return 1;
  ::close(fd);

  throughput("pty", pty_run, file, 3);
  throughput("telnet", telnet_run, file, 5);

  std::vector<double> cat = echo_run(false), door = echo_run(true);
  double door99 = percentile(door, 0.99);
  std::printf("key echo over telnet: cat p50 %.3f ms p99 %.3f ms   door p50 %.3f ms p99 %.3f ms"
              "   p99 ratio %.2f  (goal door p99 under 1 ms: %s)\n",
              percentile(cat, 0.5), percentile(cat, 0.99), percentile(door, 0.5), door99,
              door99 / percentile(cat, 0.99),
              door.size() == static_cast<size_t>(kEchoes) && door99 >= 0 && door99 < 1.0 ? "met" : "NOT met");
  unlink(file);
  return 0;
}
