// The installed quordoor measured as a BBS runs it: a fresh door directory
// (a copy of the build's door/ and the program), a DOOR.SYS, the caller on
// a pty as standard input and output or over loopback telnet to the door's
// listen: socket. Each figure has a baseline measured in the same run, and
// where the two can take turns they do (ABAB...), so that the load of the
// machine falls on both:
//  - CPU of a door waiting at the roll prompt over 65 s, against a process
//    that wakes at every timer tick and does nothing else, and of 100
//    such doors together;
//  - caller key to echo on the line (the answer prompt echoes every key),
//    p50 and p99, against a plain echo loop on the same kind of line;
//  - a 1 MB WELCOME.ANS shown to the caller, against `cat` of the same file
//    over the same kind of line (first to last byte of the file), every
//    byte checked against what the file should give;
//  - the same file to a reader that takes 2400, 9600 or 115200 bytes a
//    second: the door's wake-ups a second against `cat` through the same
//    throttled reader, and how much of the reader's rate each delivers;
//  - resident and proportional memory of one waiting door alone, headless
//    and with the sysop's screen, and of 100 at once, against `cat`
//    waiting on a pty;
//  - resident memory of a door while a caller who never reads floods it
//    (telnet negotiation, or keys the door answers, over telnet; XON, which
//    the door takes as flow control, on a pty; backspaces at the answer
//    prompt; compression switched on unasked and a zlib bomb behind it),
//    against the same door at rest just before; the door's CPU during the
//    flood, and how soon it ends when the caller hangs up in the middle of
//    it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "bench/host_lines.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::close_fd;
using bench::connect_to;
using bench::cpu_ns;
using bench::echo_loop;
using bench::free_port;
using bench::listener_on;
using bench::median;
using bench::ms_since;
using bench::no_delay;
using bench::percentile;
using bench::Pty;
using bench::raw_pty;
using bench::sched_ns;
using bench::SchedNs;

const std::string kBuild = QB_BINARY_DIR;
// The roll prompt comes in four colours; its last piece marks it.
constexpr char kRollPrompt[] = "uit? ";
constexpr char kStart[] = "BENCH-START";
constexpr char kEnd[] = "BENCH-END";

// ------------------------------------------------------- the door dir ---

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

// A door directory as a sysop installs it; `welcome` replaces WELCOME.ANS.
std::string make_door_dir(const std::string& welcome = "") {
  char tmpl[] = "/tmp/qb_bench_door_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  fs::copy(kBuild + "/door", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::copy_file(kBuild + "/quordoor", dir + "/quordoor", fs::copy_options::overwrite_existing);
  chmod((dir + "/quordoor").c_str(), 0755);
  write_lines(dir + "/DOOR.CFG", {"GAP", "node1", "Bench BBS", "Sam Sysop", "0", "0", "ANSI"});
  std::vector<std::string> drop = read_lines(dir + "/samples/gap/DOOR.SYS");
  if (drop.size() < 36) drop.resize(36, "0");
  drop[0] = "COM1:";
  drop[1] = "38400";
  drop[9] = "Bench Caller";
  drop[18] = "60";
  drop[19] = "GR";
  fs::create_directory(dir + "/node1");
  write_lines(dir + "/node1/DOOR.SYS", drop);
  if (!welcome.empty()) {
    std::ofstream out(dir + "/WELCOME.ANS", std::ios::binary);
    out << welcome;
  }
  return dir;
}

// About 1 MB of ANSI art: colours, cursor moves, code page 437 blocks and
// text, in lines ended by CR LF, with a marker at each end. No 0xFF, so
// that telnet doubles nothing.
std::string big_screen() {
  std::string s = std::string("\033[2J\033[1;1H") + kStart + "\r\n";
  static const char kBlocks[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xC4\xCD";
  for (int line = 0; s.size() < (1u << 20) - 64; ++line) {
    s += "\033[" + std::to_string(line % 23 + 1) + ";1H";
    for (int cell = 0; cell < 8; ++cell) {
      s += "\033[0;" + std::to_string(30 + (line + cell) % 8) + ";" +
           std::to_string(40 + (line * 3 + cell) % 8) + "m";
      for (int k = 0; k < 6; ++k) s += kBlocks[(line + cell + k) % 8];
      s += " Quorbit ";
    }
    s += "\r\n";
  }
  s += std::string("\033[0m") + kEnd + "\r\n";
  return s;
}

// What the caller should receive of a screen file from its start marker
// to its end marker: from the door, the text display's DOS text (CR
// dropped, LF sent as LF CR) with the more prompt after the first page and
// its eraser once the caller has answered "N"; from cat, the file itself.
std::string expected_region(const std::string& file, bool door) {
  std::string s;
  if (!door) {
    s = file;
  } else {
    int lines = 0;
    for (char c : file) {
      if (c == '\r') continue;
      if (c != '\n') {
        s += c;
        continue;
      }
      s += "\n\r";
      if (++lines == 22) s += "<N>onstop or <ENTER> for more? \r" + std::string(31, ' ') + "\r";
    }
  }
  size_t from = s.find(kStart), to = s.find(kEnd) + std::strlen(kEnd);
  return s.substr(from, to - from);
}

// Empty when the caller received exactly `want` from the start marker on;
// otherwise what went wrong, for the report.
std::string check_region(const std::string& rx, const std::string& want) {
  size_t from = rx.find(kStart);
  if (from == std::string::npos) return "no start marker";
  size_t to = rx.find(kEnd, from);
  if (to == std::string::npos) return "no end marker";
  std::string got = rx.substr(from, to + std::strlen(kEnd) - from);
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return std::to_string(got.size()) + " bytes instead of " + std::to_string(want.size()) +
         ", the first difference at byte " + std::to_string(at);
}

// ----------------------------------------------------------- the line ---

// The caller's end of a line: what arrives, with telnet commands taken
// out; the door's ANSI probe is answered as a terminal would.
struct Line {
  int fd = -1;
  bool telnet = false;
  std::string rx;
  int iac = 0;  // 0 data, 1 after IAC, 2 option byte, 3 subnegotiation, 4 IAC in it
  bool probe_answered = false;
  bool more_answered = false;

  void take(const char* data, ssize_t n) {
    for (ssize_t i = 0; i < n; ++i) {
      uint8_t b = static_cast<uint8_t>(data[i]);
      if (!telnet) {
        rx += static_cast<char>(b);
        continue;
      }
      switch (iac) {
        case 0:
          if (b == 0xFF) iac = 1;
          else rx += static_cast<char>(b);
          break;
        case 1:
          if (b == 0xFF) rx += '\xFF', iac = 0;
          else if (b >= 251) iac = 2;
          else if (b == 250) iac = 3;
          else iac = 0;
          break;
        case 2: iac = 0; break;
        case 3: if (b == 0xFF) iac = 4; break;
        default: iac = b == 0xF0 ? 0 : 3; break;
      }
    }
    // Only what is new is searched, with the few bytes before it that a
    // split reply may have begun in: a caller (cat) that never sends the
    // probe must not pay for the whole buffer at every read.
    if (!probe_answered && found_in_new("\033[6n", n)) {
      probe_answered = true;
      send("\033[1;1R");
    }
    // A long screen file stops at its first page for the caller: "N"
    // (nonstop) lets the rest run, as a caller would answer.
    if (!more_answered && found_in_new("for more? ", n)) {
      more_answered = true;
      send("N");
    }
  }

  // Whether `text` ends within the last `n` raw bytes taken (telnet
  // commands among them only make the window wider than needed).
  bool found_in_new(const char* text, ssize_t n) const {
    size_t len = std::strlen(text);
    size_t back = static_cast<size_t>(n) + len;
    size_t from = rx.size() > back ? rx.size() - back : 0;
    return rx.find(text, from) != std::string::npos;
  }

  void send(const std::string& s) {
    if (::write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::perror("write");
  }

  // Reads until `marker` shows up at or after `from`; its offset, or -1.
  long until(const std::string& marker, size_t from = 0, int timeout_ms = 30000) {
    auto t0 = Clock::now();
    char buf[65536];
    for (;;) {
      // Only what is new is searched (less what a marker split across two
      // reads may have left), so a megabyte costs no more than its length.
      size_t at = rx.find(marker, from);
      if (at != std::string::npos) return static_cast<long>(at);
      if (rx.size() > from + marker.size()) from = rx.size() - marker.size();
      int left = timeout_ms - static_cast<int>(ms_since(t0));
      if (left <= 0) return -1;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return -1;
      take(buf, n);
    }
  }

  // Reads until nothing has come for `quiet_ms`.
  void settle(int quiet_ms = 200) {
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, quiet_ms) > 0) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;
      take(buf, n);
    }
  }
};

// ----------------------------------------------------------- the door ---

enum class Kind { kPty, kTelnet };
const char* name_of(Kind k) { return k == Kind::kPty ? "pty" : "telnet"; }

struct Door {
  pid_t pid = -1;
  Line line;
  int sysop = -1;
  int holds[2] = {-1, -1};  // the slaves of the caller's and the sysop's ptys
  std::thread drain;
  std::string dir;

  ~Door() { end(); }

  // The caller hangs up; the door notices and ends by itself.
  void end() {
    if (line.fd >= 0) ::close(line.fd);
    line.fd = -1;
    if (pid > 0) {
      int status;
      waitpid(pid, &status, 0);
      pid = -1;
    }
    for (int& fd : holds) close_fd(fd);
    if (drain.joinable()) drain.join();
    if (sysop >= 0) ::close(sysop);
    sysop = -1;
  }
};

// Starts quordoor in `dir`. With a sysop, its controlling terminal is a pty
// whose output is read and thrown away, as a sysop's terminal would take it.
std::unique_ptr<Door> start_door(const std::string& dir, Kind kind, bool sysop) {
  auto door = std::make_unique<Door>();
  door->dir = dir;
  Pty caller;
  Pty screen;
  int port = 0;
  std::string com1;
  if (kind == Kind::kPty) {
    caller = raw_pty();
    com1 = "PC_COM1=stdio";
  } else {
    port = free_port();
    com1 = "PC_COM1=listen:127.0.0.1:" + std::to_string(port);
  }
  if (sysop) screen = raw_pty();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (sysop) {
      int t = ::open(screen.slave.c_str(), O_RDWR);  // the session's controlling terminal
      ioctl(t, TIOCSCTTY, 0);
      if (kind == Kind::kTelnet) dup2(t, 0), dup2(t, 1);
      ::close(t);
    }
    if (kind == Kind::kPty) {
      int c = ::open(caller.slave.c_str(), O_RDWR | O_NOCTTY);
      dup2(c, 0);
      dup2(c, 1);
      ::close(c);
    }
    if (!sysop && kind == Kind::kTelnet) {
      int n = ::open("/dev/null", O_RDWR);
      dup2(n, 0);
      dup2(n, 1);
    }
    int n = getenv("QB_BENCH_TRACE") ? ::open("/tmp/qb_bench_door.log", O_WRONLY | O_CREAT | O_APPEND, 0644)
                                     : ::open("/dev/null", O_WRONLY);
    dup2(n, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::string path = "PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string display = sysop ? "PC_DISPLAY=tty" : "PC_DISPLAY=none";
    char* env[] = {path.data(), com1.data(), display.data(), const_cast<char*>("TERM=xterm-256color"),
                   nullptr};
    // QB_BENCH_WRAP runs the door under another program (a profiler:
    // "valgrind --tool=callgrind"), which the shell finds on the PATH.
    if (const char* wrap = getenv("QB_BENCH_WRAP")) {
      std::string command = std::string(wrap) + " ./quordoor DOOR.CFG";
      char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
      execve("/bin/sh", argv, env);
      _exit(127);
    }
    char* argv[] = {const_cast<char*>("./quordoor"), const_cast<char*>("DOOR.CFG"), nullptr};
    execve("./quordoor", argv, env);
    _exit(127);
  }
  door->pid = pid;
  door->holds[0] = caller.hold;
  door->holds[1] = screen.hold;
  if (kind == Kind::kPty) {
    door->line.fd = caller.master;
  } else {
    door->line.fd = connect_to(port);
    door->line.telnet = true;
  }
  if (sysop) {
    door->sysop = screen.master;
    int fd = screen.master;
    door->drain = std::thread([fd] {
      char buf[65536];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    });
  }
  return door;
}

bool at_roll_prompt(Door& d) {
  if (d.line.until(kRollPrompt, 0, 30000) >= 0) return true;
  if (getenv("QB_BENCH_TRACE"))
    std::fprintf(stderr, "door %d said %zu bytes: %s\n", d.pid, d.line.rx.size(),
                 d.line.rx.substr(0, 300).c_str());
  return false;
}

// ------------------------------------------------------- the baselines ---

long status_kb(pid_t pid, const char* field, const char* file = "status") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

pid_t tick_waiter(double seconds) {
  pid_t pid = fork();
  if (pid == 0) {
    auto t0 = Clock::now();
    while (ms_since(t0) < seconds * 1000 + 2000) ::poll(nullptr, 0, 55);
    _exit(0);
  }
  return pid;
}

struct Peer {
  pid_t pid;
  Line line;
  int hold = -1;
};

// A child that runs `body` on the far end of a line of the given kind.
template <typename Body>
Peer peer_on(Kind kind, Body body) {
  Peer peer{};
  if (kind == Kind::kPty) {
    Pty p = raw_pty();
    peer.pid = fork();
    if (peer.pid == 0) {
      int s = ::open(p.slave.c_str(), O_RDWR | O_NOCTTY);
      body(s);
      _exit(0);
    }
    peer.line.fd = p.master;
    peer.hold = p.hold;
  } else {
    int port = 0;
    int l = listener_on(port);
    peer.pid = fork();
    if (peer.pid == 0) {
      int c = accept(l, nullptr, nullptr);
      no_delay(c);
      body(c);
      _exit(0);
    }
    ::close(l);
    peer.line.fd = connect_to(port);
  }
  return peer;
}

void end_peer(Peer& p) {
  ::close(p.line.fd);
  kill(p.pid, SIGTERM);
  int status;
  waitpid(p.pid, &status, 0);
  close_fd(p.hold);
}

// Key to echo: one key, then the time until the line brings it back
// (-1 when it never does).
double echo_ms(Line& line, const char* key, const std::string& back) {
  size_t from = line.rx.size();
  auto t0 = Clock::now();
  line.send(key);
  if (line.until(back, from, 5000) < 0) return -1;
  return ms_since(t0);
}

// ---------------------------------------------------------- the figures ---

// Processor time of the processes over `seconds` of wall time, as shares
// of one core.
std::vector<double> cpu_shares(const std::vector<pid_t>& pids, double seconds) {
  std::vector<double> before, share;
  for (pid_t p : pids) before.push_back(cpu_ns(p));
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall_ns = ms_since(t0) * 1e6;
  for (size_t i = 0; i < pids.size(); ++i)
    share.push_back(100.0 * (cpu_ns(pids[i]) - before[i]) / wall_ns);
  return share;
}

void idle_cpu(double seconds, int many) {
  std::printf("Idle CPU at the roll prompt over %.0f s (share of one core):\n", seconds);
  std::string dir = make_door_dir();
  auto headless = start_door(dir, Kind::kPty, false);
  auto watched = start_door(dir, Kind::kPty, true);
  if (!at_roll_prompt(*headless) || !at_roll_prompt(*watched)) {
    std::printf("  the doors never reached the roll prompt\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pid_t base = tick_waiter(seconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> share = cpu_shares({base, headless->pid, watched->pid}, seconds);
  kill(base, SIGTERM);
  waitpid(base, nullptr, 0);
  std::printf("  tick waiter (baseline) %7.4f %%\n", share[0]);
  std::printf("  door, headless         %7.4f %%   %.2fx baseline   (goal under 0.05 %%: %s)\n",
              share[1], share[1] / share[0], share[1] < 0.05 ? "met" : "NOT met");
  std::printf("  door, sysop's screen   %7.4f %%   %.2fx baseline   (goal under 0.05 %%: %s)\n",
              share[2], share[2] / share[0], share[2] < 0.05 ? "met" : "NOT met");
  headless.reset();
  watched.reset();

  std::vector<std::unique_ptr<Door>> doors;
  for (int i = 0; i < many; ++i) doors.push_back(start_door(dir, Kind::kPty, false));
  std::vector<pid_t> pids;
  for (auto& d : doors)
    if (at_roll_prompt(*d)) pids.push_back(d->pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double all = 0;
  for (double x : cpu_shares(pids, seconds)) all += x;
  std::printf("  %zu doors at once, together %7.4f %%   (goal under 1 %%: %s)\n", pids.size(), all,
              all < 1 ? "met" : "NOT met");
  doors.clear();
  fs::remove_all(dir);
}

// The caller types at a human pace, so each key finds the program
// waiting; keys to the door and to the echo loop take turns (ABAB...), so
// that a load on the machine falls on both.
constexpr int kKeys = 1000;

void key_echo(Kind kind) {
  std::string dir = make_door_dir();
  auto door = start_door(dir, kind, false);
  if (!at_roll_prompt(*door)) {
    std::printf("  %s: the door never reached the roll prompt\n", name_of(kind));
    return;
  }
  door->line.send("R");
  door->line.until("Answer: ");
  door->line.settle();
  Peer peer = peer_on(kind, [](int fd) { echo_loop(fd); });
  std::vector<double> d, b;
  for (int i = 0; i < kKeys; ++i) {
    // At the answer prompt a backspace takes the key back again, so the
    // reply never fills up.
    for (const char* key : {"a", "\b"}) {
      double ms = echo_ms(door->line, key, key[0] == '\b' ? "\b \b" : key);
      if (ms >= 0) d.push_back(ms);
      std::this_thread::sleep_for(std::chrono::microseconds(700 + (i * 7919) % 1000));
      ms = echo_ms(peer.line, key, key);
      if (ms >= 0) b.push_back(ms);
      std::this_thread::sleep_for(std::chrono::microseconds(700 + (i * 6007) % 1000));
    }
  }
  end_peer(peer);
  double d50 = percentile(d, 0.5), d99 = percentile(d, 0.99);
  double b50 = percentile(b, 0.5), b99 = percentile(b, 0.99);
  std::printf("  %-6s echo loop p50 %.3f ms p99 %.3f ms   door p50 %.3f ms p99 %.3f ms"
              "   ratio p50 %.1fx p99 %.1fx   (%zu of %d keys)%s\n",
              name_of(kind), b50, b99, d50, d99, d50 / b50, d99 / b99, d.size(), 2 * kKeys,
              d99 < 1.0 ? "" : "   p99 over 1 ms");
  fs::remove_all(dir);
}

// Time from the first to the last byte of the file at the caller's end;
// with a pid, also what the scheduler counted for that process meanwhile.
double shown_in_ms(Line& line, pid_t pid = -1, SchedNs* used = nullptr) {
  if (line.until(kStart, 0, 30000) < 0) return -1;
  auto t0 = Clock::now();
  SchedNs s0 = pid > 0 ? sched_ns(pid) : SchedNs{};
  if (line.until(kEnd, 0, 120000) < 0) return -1;
  double elapsed = ms_since(t0);
  if (used && s0.run >= 0) {
    SchedNs s1 = sched_ns(pid);
    if (s1.run >= 0) *used = {s1.run - s0.run, s1.wait - s0.wait};
  }
  return elapsed;
}

// One row of the screen-file figures: the runs behind it, and the first
// wrong byte either side was seen to receive.
struct ScreenRow {
  std::vector<double> door_ms, cat_ms, door_cpu_ms, door_wait_ms;
  std::string fault;
};

void print_screen_row(Kind kind, bool sysop, const ScreenRow& row) {
  double d = median(row.door_ms), c = median(row.cat_ms);
  double goal = kind == Kind::kPty ? 3 : 5;
  // The door's own processor time over the same stretch says how much of
  // its time is work; the time it was ready but waited for a processor
  // (the caller's reader, woken on the door's processor by its output,
  // runs there first) and the rest, waiting for the line, make up the
  // difference.
  std::printf("  %-6s %-15s cat %8.2f ms   door %8.2f ms (processor %6.2f ms, waiting for one %5.2f ms)   ratio %5.2f  (goal %.0f: %s)%s%s\n",
              name_of(kind), sysop ? "sysop's screen" : "headless", c, d, median(row.door_cpu_ms),
              median(row.door_wait_ms), d / c, goal, d / c <= goal ? "met" : "NOT met",
              row.fault.empty() ? "   every byte as the file says" : "   WRONG BYTES, ", row.fault.c_str());
  // What the machine does to a run: the spread of the runs behind each
  // median, so that a ratio near its goal can be told from the noise.
  auto [cat_low, cat_high] = std::minmax_element(row.cat_ms.begin(), row.cat_ms.end());
  auto [door_low, door_high] = std::minmax_element(row.door_ms.begin(), row.door_ms.end());
  std::printf("  %-22s runs: cat %.2f to %.2f ms, door %.2f to %.2f ms\n", "", *cat_low, *cat_high,
              *door_low, *door_high);
}

// Both rows of a line, headless and with the sysop's screen, from one
// stretch of runs.
void screen_file(Kind kind, const std::string& screen, const std::string& file, int runs) {
  ScreenRow rows[2];
  std::string dir = make_door_dir(screen);
  const std::string want_cat = expected_region(screen, false);
  const std::string want_door = expected_region(screen, true);
  // Baseline and door take turns (ABAB...), so that a load that comes and
  // goes on the machine falls on both; and the two rows take turns too,
  // since the machine was seen to run the first minute of a set slower
  // than the next, baseline and door alike: a row run after the other
  // would have the quicker baseline. One round goes first uncounted: the
  // first runs of a set find the reader's buffers and the file's pages
  // cold, which would fall on the baseline alone.
  for (int i = -1; i < runs; ++i) {
    const bool counted = i >= 0;
    for (bool sysop : {false, true}) {
      ScreenRow& row = rows[sysop];
      Peer cat = peer_on(kind, [&file](int fd) {
        dup2(fd, 1);
        execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
      });
      double cat_run = shown_in_ms(cat.line);
      if (counted) row.cat_ms.push_back(cat_run);
      std::string wrong = check_region(cat.line.rx, want_cat);
      if (!wrong.empty() && row.fault.empty()) row.fault = "cat: " + wrong;
      end_peer(cat);
      auto door = start_door(dir, kind, sysop);
      SchedNs used;
      double door_run = shown_in_ms(door->line, door->pid, &used);
      if (counted) {
        row.door_ms.push_back(door_run);
        row.door_cpu_ms.push_back(used.run < 0 ? -1 : used.run / 1e6);
        row.door_wait_ms.push_back(used.wait < 0 ? -1 : used.wait / 1e6);
      }
      wrong = check_region(door->line.rx, want_door);
      if (!wrong.empty() && row.fault.empty()) row.fault = "door: " + wrong;
    }
  }
  for (bool sysop : {false, true}) print_screen_row(kind, sysop, rows[sysop]);
  fs::remove_all(dir);
}

// ------------------------------------------------------- a slow reader ---

// The sleeps a process has gone into (voluntary context switches, all its
// threads together): each is a wake-up once what it waited for came.
long wakeups_of(pid_t pid) {
  long sum = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::atol(line.c_str() + 24);
  }
  return sum;
}

// A caller whose terminal takes `rate` bytes a second: every 10 ms it may
// read a hundredth of that, and what it could not read for want of bytes
// is not made up later (the bucket holds two steps at most), so that a
// sender that keeps it waiting shows as a rate below the reader's.
struct SlowRun {
  double wakeups_per_s = -1;
  double delivered = -1;  // share of the reader's rate
  std::string fault;
};

SlowRun read_slowly(Line& line, pid_t sender, long rate, double seconds, const std::string& want) {
  SlowRun run;
  if (line.until(kStart, 0, 30000) < 0) {
    run.fault = "no start marker";
    return run;
  }
  // From here on the reader is non-blocking: what is not there yet is
  // waited for at its next step.
  fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK);
  size_t from = line.rx.find(kStart);
  const long step = rate / 100;
  std::vector<char> buf(static_cast<size_t>(2 * step));
  long wake0 = wakeups_of(sender);
  size_t rx0 = line.rx.size();
  auto t0 = Clock::now();
  long bucket = 0;
  for (int tick = 1; ms_since(t0) < seconds * 1000; ++tick) {
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * tick));
    bucket = std::min(bucket + step, 2 * step);
    while (bucket > 0) {
      ssize_t n = ::read(line.fd, buf.data(), static_cast<size_t>(bucket));
      if (n <= 0) break;
      line.take(buf.data(), n);
      bucket -= n;
    }
  }
  double elapsed = ms_since(t0) / 1000;
  run.wakeups_per_s = static_cast<double>(wakeups_of(sender) - wake0) / elapsed;
  run.delivered = static_cast<double>(line.rx.size() - rx0) / (static_cast<double>(rate) * elapsed);
  std::string got = line.rx.substr(from);
  if (got.size() > want.size() || want.compare(0, got.size(), got) != 0) run.fault = "bytes not as the file says";
  return run;
}

void slow_reader(Kind kind, const std::string& screen, const std::string& file, double seconds, int runs) {
  std::string dir = make_door_dir(screen);
  const std::string want_cat = expected_region(screen, false);
  const std::string want_door = expected_region(screen, true);
  for (long rate : {2400L, 9600L, 115200L}) {
    std::vector<double> cat_wakes, door_wakes, cat_share, door_share;
    std::string fault;
    // cat and the door take turns, as in the screen-file rows.
    for (int i = 0; i < runs; ++i) {
      Peer cat = peer_on(kind, [&file](int fd) {
        dup2(fd, 1);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);  // its write error when the reader goes is no news
        execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
      });
      SlowRun c = read_slowly(cat.line, cat.pid, rate, seconds, want_cat);
      end_peer(cat);
      auto door = start_door(dir, kind, false);
      SlowRun d = read_slowly(door->line, door->pid, rate, seconds, want_door);
      if (fault.empty() && !c.fault.empty()) fault = "cat: " + c.fault;
      if (fault.empty() && !d.fault.empty()) fault = "door: " + d.fault;
      cat_wakes.push_back(c.wakeups_per_s);
      door_wakes.push_back(d.wakeups_per_s);
      cat_share.push_back(100 * c.delivered);
      door_share.push_back(100 * d.delivered);
    }
    double cw = median(cat_wakes), dw = median(door_wakes);
    double cs = median(cat_share), ds = median(door_share);
    // cat may sleep through a whole window at the slower rates: its figure
    // counts as one wake-up in the window at the least.
    double ratio = dw / std::max(cw, 1.0 / seconds);
    std::string share_goal = rate < 115200 ? "" : ds >= 99 ? " (goal 99 %: met)" : " (goal 99 %: NOT met)";
    std::printf("  %-6s %6ld B/s  wake-ups a second: cat %7.1f, door %7.1f (%.2fx, goal 3x: %s)"
                "   delivered: cat %5.1f %%, door %5.1f %% of the reader's rate%s%s%s\n",
                name_of(kind), rate, cw, dw, ratio, ratio <= 3 ? "met" : "NOT met", cs, ds, share_goal.c_str(),
                fault.empty() ? "   every byte as the file says" : "   WRONG BYTES, ", fault.c_str());
  }
  fs::remove_all(dir);
}

// Resident and proportional memory (RSS, PSS) of a door waiting at the
// roll prompt, in kB.
struct Memory {
  long rss = -1, pss = -1;
};

Memory memory_of(pid_t pid) {
  return Memory{status_kb(pid, "VmRSS:"), status_kb(pid, "Pss:", "smaps_rollup")};
}

// A door alone: its PSS is then its own pages and its share of the
// libraries, not a hundredth of what a crowd of doors shares.
bool one_door(const std::string& dir, bool sysop, Memory& m) {
  auto door = start_door(dir, Kind::kPty, sysop);
  if (!at_roll_prompt(*door)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m = memory_of(door->pid);
  if (getenv("QB_BENCH_TRACE")) {
    std::string cmd = "awk '/^[0-9a-f]+-/{name=$6} /^Rss:/{rss[name]+=$2} END{for(n in rss) print rss[n], n}' /proc/" +
                      std::to_string(door->pid) + "/smaps | sort -rn | head -30 >&2";
    if (std::system(cmd.c_str()) != 0) std::perror("smaps");
  }
  return true;
}

void memory(int many) {
  std::string dir = make_door_dir();
  Pty p = raw_pty();
  pid_t cat = fork();
  if (cat == 0) {
    int s = ::open(p.slave.c_str(), O_RDWR | O_NOCTTY);
    dup2(s, 0);
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);  // its read error when the pty closes is no news
    execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Memory base = memory_of(cat);
  Memory alone, watched;
  bool ok = one_door(dir, false, alone) && one_door(dir, true, watched);
  std::printf("Memory of doors waiting at the roll prompt:\n");
  std::printf("  cat waiting on a pty (baseline)  RSS %6.2f MB   PSS %6.2f MB\n", base.rss / 1024.0,
              base.pss / 1024.0);
  if (!ok) std::printf("  a door alone never reached the roll prompt\n");
  std::printf("  one door alone, headless         RSS %6.2f MB (%.1fx cat)   PSS %6.2f MB (%.1fx cat)\n",
              alone.rss / 1024.0, static_cast<double>(alone.rss) / base.rss, alone.pss / 1024.0,
              static_cast<double>(alone.pss) / base.pss);
  std::printf("  one door alone, sysop's screen   RSS %6.2f MB (%.1fx cat)   PSS %6.2f MB (%.1fx cat)\n",
              watched.rss / 1024.0, static_cast<double>(watched.rss) / base.rss,
              watched.pss / 1024.0, static_cast<double>(watched.pss) / base.pss);

  std::vector<std::unique_ptr<Door>> doors;
  for (int i = 0; i < many; ++i) doors.push_back(start_door(dir, Kind::kPty, false));
  int ready = 0;
  for (auto& d : doors) ready += at_roll_prompt(*d) ? 1 : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long sum_rss = 0, sum_pss = 0, max_rss = 0;
  for (auto& d : doors) {
    Memory m = memory_of(d->pid);
    sum_rss += m.rss;
    sum_pss += m.pss;
    max_rss = std::max(max_rss, m.rss);
  }
  std::printf("  %d doors at once (%d ready), each RSS %6.2f MB mean, %.2f MB most   PSS %6.2f MB mean"
              "   (all %.0f MB RSS, %.0f MB PSS)\n",
              many, ready, sum_rss / 1024.0 / many, max_rss / 1024.0, sum_pss / 1024.0 / many,
              sum_rss / 1024.0, sum_pss / 1024.0);
  long most = std::max({max_rss, alone.rss, watched.rss});
  std::printf("  goal under 5 MB each: %s\n", most < 5 * 1024 ? "met" : "NOT met");
  doors.clear();
  ::close(p.master);
  close_fd(p.hold);
  kill(cat, SIGTERM);
  waitpid(cat, nullptr, 0);
  fs::remove_all(dir);
}

// A zlib stream, as MCCP2 would carry it, that inflates to `megabytes` MB
// of x: about a thousandth of that on the wire.
std::string zlib_bomb(int megabytes) {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) return "";
  std::string mb(1 << 20, 'x'), out;
  char buf[65536];
  for (int i = 0; i <= megabytes; ++i) {
    bool last = i == megabytes;
    z.next_in = reinterpret_cast<Bytef*>(mb.data());
    z.avail_in = last ? 0 : static_cast<uInt>(mb.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// A caller who floods the door and never reads: its receive window closes,
// and whatever the door makes of the flood must stay bounded.
void flood(double seconds) {
  struct Flood {
    const char* name;
    std::string unit;
    Kind kind;
    bool at_answer = false;   // sent at the answer prompt, not the roll prompt
    std::string first;        // sent once before the flood
    size_t total = 0;         // this much in all, then the hang-up; 0: for `seconds`
  } floods[] = {
      {"telnet negotiation (IAC DO 99)", "\xFF\xFD\x63", Kind::kTelnet, false, "", 0},
      {"keys the door answers (x)", "x", Kind::kTelnet, false, "", 0},
      {"pty, XON the door takes as flow control", "\x11", Kind::kPty, false, "", 0},
      {"backspaces at the answer prompt", "\b", Kind::kTelnet, true, "", 0},
      {"100 KB of backspaces, then hang-up", "\b", Kind::kTelnet, true, "", 100 * 1024},
      // MCCP2 begun without being agreed, then a stream that inflates to
      // 200 MB of x, over and over.
      {"MCCP2 unasked, zlib bomb (200 MB)", zlib_bomb(200), Kind::kTelnet, false, "\xFF\xFA\x56\xFF\xF0", 0},
  };
  std::string dir = make_door_dir();
  std::printf("Resident memory of a door flooded for %.0f s by a caller who never reads:\n", seconds);
  for (const Flood& f : floods) {
    auto door = start_door(dir, f.kind, false);
    if (!at_roll_prompt(*door)) {
      std::printf("  %-32s the door never reached the roll prompt\n", f.name);
      continue;
    }
    if (f.at_answer) {
      door->line.send("R");
      door->line.until("Answer: ");
    }
    door->line.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long rest = status_kb(door->pid, "VmRSS:");
    std::string units;
    while (units.size() < 16384) units += f.unit;
    std::string chunk = f.first + units;
    int fd = door->line.fd;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    long most = rest;
    double sent = 0;
    double cpu_before = cpu_ns(door->pid);
    auto t0 = Clock::now();
    double next_sample = 250;
    size_t at = 0;  // in chunk
    while (f.total > 0 ? sent < static_cast<double>(f.total) : ms_since(t0) < seconds * 1000) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
      size_t want = chunk.size() - at;
      if (f.total > 0) want = std::min(want, f.total - static_cast<size_t>(sent));
      ssize_t n = ::write(fd, chunk.data() + at, want);
      if (n > 0) {
        sent += static_cast<double>(n);
        at += static_cast<size_t>(n);
        // The flood goes on with the units, the first bytes sent once.
        if (at == chunk.size()) {
          chunk = units;
          at = 0;
        }
      }
      if (ms_since(t0) >= next_sample) {
        most = std::max(most, status_kb(door->pid, "VmRSS:"));
        next_sample += 250;
      }
    }
    double cpu = 100.0 * (cpu_ns(door->pid) - cpu_before) / (ms_since(t0) * 1e6);
    long last = status_kb(door->pid, "VmRSS:");
    most = std::max(most, last);
    // The caller hangs up in the middle of the flood: the door must see it
    // at once, however much of the flood still waits to be read.
    auto hangup = Clock::now();
    door->end();
    double gone_ms = ms_since(hangup);
    std::printf("  %-32s RSS at rest %6.2f MB, most %6.2f MB (%.2fx), at the end %6.2f MB;"
                " %.1f MB sent\n",
                f.name, rest / 1024.0, most / 1024.0, static_cast<double>(most) / rest, last / 1024.0,
                sent / 1048576.0);
    std::printf("  %-32s CPU %.2f %% of a core during the flood; door gone %.0f ms after the hang-up\n",
                "", cpu, gone_ms);
  }
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // --seconds=, else the idle runs last 65 s (long enough to hold the wake
  // a waiting door has once a minute) and the flood runs 10 s. A screen
  // file's time moves by half from run to run on a shared machine (whether
  // the caller's reader is woken on the door's processor or on one of its
  // own), so its figure is the median of nine.
  double seconds = -1;
  int runs = 9, many = 100;
  std::string only;  // idle, echo, screen, slow, memory or flood; empty for all
  std::string line;  // pty or telnet for the echo and screen runs; empty for both
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
    if (std::strncmp(argv[i], "--doors=", 8) == 0) many = std::atoi(argv[i] + 8);
    if (std::strncmp(argv[i], "--only=", 7) == 0) only = argv[i] + 7;
    if (std::strncmp(argv[i], "--line=", 7) == 0) line = argv[i] + 7;
  }
  if (!fs::exists(kBuild + "/quordoor")) {
    std::printf("no %s/quordoor: build it first\n", kBuild.c_str());
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto wanted = [&only](const char* name) { return only.empty() || only == name; };

  if (wanted("idle")) idle_cpu(seconds > 0 ? seconds : 65, many);

  std::vector<Kind> kinds;
  for (Kind k : {Kind::kPty, Kind::kTelnet})
    if (line.empty() || line == name_of(k)) kinds.push_back(k);

  if (wanted("echo")) {
    std::printf("Caller key to echo at the answer prompt:\n");
    for (Kind k : kinds) key_echo(k);
  }

  const std::string screen = wanted("screen") || wanted("slow") ? big_screen() : "";
  std::string file;
  if (!screen.empty()) {
    char name[] = "/tmp/qb_bench_screen_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || ::write(fd, screen.data(), screen.size()) != static_cast<ssize_t>(screen.size()))
      return 1;
    ::close(fd);
    file = name;
  }

  if (wanted("screen")) {
    std::printf("A %.2f MB screen file shown to the caller (median of %d):\n",
                screen.size() / 1048576.0, runs);
    for (Kind k : kinds) screen_file(k, screen, file, runs);
  }

  if (wanted("slow")) {
    double window = seconds > 0 ? seconds : 6;
    int slow_runs = std::min(runs, 3);
    std::printf("The screen file to a reader that takes a set rate, %.0f s of it (median of %d):\n", window,
                slow_runs);
    // Over loopback telnet the sockets' buffers take the whole file: the
    // door never waits for room there, so the rows are a pty's.
    slow_reader(Kind::kPty, screen, file, window, slow_runs);
  }
  if (!file.empty()) unlink(file.c_str());

  if (wanted("memory")) memory(many);
  if (wanted("flood")) flood(seconds > 0 ? seconds : 10);
  return 0;
}
