// Host line backends with real descriptors on the other end: a socketpair,
// a pty as a serial device, loopback TCP with and without telnet. The door
// side is the serial driver on the UART path (and FOSSIL where it matters).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door/session.h"
#include "pc/core_internal.h"
#include "pc/host/line_fd.h"
#include "pc/pc.h"
#include "pc/testing.h"
#include "serial/serial.h"
#include "tests/reset_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

std::string without_flow_control(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != 0x11 && c != 0x13) out += c;
  return out;
}

std::string read_some(int fd, size_t count, int ms = 5000) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < count && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buf[65536];
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The door's side, waiting on real time because the other end is real.
std::string door_read(size_t count, int ms = 5000) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < count && Clock::now() < deadline) {
    if (OxCommKeyPressed())
      got += static_cast<char>(OxCommGetch());
    else if (!OxCommIsCarrier())
      break;
    else
      pc::idle();
  }
  return got;
}

void door_send(const std::string& s) {
  for (unsigned char c : s) OxCommPutch(c);
  pc::idle();  // an idle point: buffered output goes out
}

bool carrier_drops(int ms = 5000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    if (!OxCommIsCarrier()) return true;
    pc::idle();
  }
  return false;
}

void open_door_port(bool fossil = false) {
  OxSerialPort = 1;
  OxBaudRate = 38400;
  if (fossil) OxDetectFOSSIL();
  OxCommOpen(1);
  OxCommSetPort(38400, 8, 0, 1);
}

void fresh_machine(bool fossil = false) {
  pc::testing::MachineOptions options;
  options.fossil = fossil;
  reset_program(options);
}

// ------------------------------------------------------------ sockets ---

class SocketLine : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fresh_machine(GetParam());
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    pc::testing::attach_fd_line(1, sv[0]);
    peer = sv[1];
    open_door_port(GetParam());
  }
  void TearDown() override {
    OxCommClose();
    if (peer >= 0) ::close(peer);
  }
  int peer = -1;
};

INSTANTIATE_TEST_SUITE_P(Paths, SocketLine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fossil"s : "Uart"s; });

TEST_P(SocketLine, EveryByteCrossesUnchangedBothWays) {
  door_send(all_bytes());
  EXPECT_EQ(read_some(peer, 256), all_bytes());
  write_all(peer, all_bytes());
  EXPECT_EQ(door_read(254), without_flow_control(all_bytes()));
}

TEST_P(SocketLine, ABurstLargerThanEveryBufferArrivesInOrder) {
  std::string burst;
  for (int i = 0; i < 20000; ++i) burst += static_cast<char>(' ' + i % 90);
  std::thread writer([&] { write_all(peer, burst); });
  std::string got;
  while (got.size() < burst.size()) {
    std::string part = door_read(1);
    if (part.empty()) break;
    got += part;
    if (got.size() % 1000 == 0) pc::delay(20);  // a slow reader now and then
  }
  writer.join();
  EXPECT_EQ(got, burst);
}

TEST_P(SocketLine, XoffFromThePeerHoldsOutputUntilXon) {
  // Order, not elapsed time: once the door has taken XOFF in (at its idle
  // point), nothing reaches the peer while it watches the line, and the
  // door is not done sending before the peer has sent XON.
  write_all(peer, "\x13");
  pc::idle();
  std::atomic<bool> released{false};
  std::string before_xon;
  std::thread releaser([&] {
    before_xon = read_some(peer, 1, 150);
    released = true;
    write_all(peer, "\x11");
  });
  door_send("go");
  bool sent_after_xon = released;
  releaser.join();
  EXPECT_EQ(before_xon, "") << "output went out while held";
  EXPECT_TRUE(sent_after_xon) << "the door finished sending before XON";
  EXPECT_EQ(before_xon + read_some(peer, 2 - before_xon.size()), "go");
}

TEST_P(SocketLine, ThePeerClosingDropsTheCarrier) {
  ::close(peer);
  peer = -1;
  EXPECT_TRUE(carrier_drops());
  door_send(std::string(100000, 'x'));  // goes nowhere, never blocks or raises SIGPIPE
  EXPECT_EQ(OxCommIsCarrier(), 0);
}

TEST_P(SocketLine, AWriteToAPeerThatStoppedReadingDropsTheCarrier) {
  ASSERT_EQ(shutdown(peer, SHUT_RD), 0);
  door_send("lost");
  EXPECT_TRUE(carrier_drops());
}

TEST_P(SocketLine, OutputStillBufferedAtExitIsDelivered) {
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // late to the line
    got = read_some(peer, big.size(), 10000);
  });
  for (unsigned char c : big) OxCommPutch(c);
  try {
    pc::exit(0);
  } catch (const pc::testing::ProgramExit&) {
  }
  reader.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

// A machine on the real clock, where the UARTs' short ways open, with the
// door's port open on COM1 to a socket: the caller's end, or -1.
int real_time_caller_on_com1() {
  pc::testing::MachineOptions options;
  options.real_clock = true;
  reset_program(options);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  pc::testing::attach_fd_line(1, sv[0]);
  open_door_port();
  return sv[1];
}

// In real time a driver's usual accesses are answered inline, on short
// ways that count nothing but the UART's run of polls, and the machine is
// served only at the full ways. A program that never lets a run of polls
// end there (modem control read and written between its status reads,
// say) must still come to them: else it never sees the caller go.
TEST(ShortWays, EveryKindOfLoopOnTheUartSeesTheCallerGo) {
  constexpr uint16_t kMcr = pc::uart::kComBase[0] + pc::uart::kMcr;
  constexpr uint16_t kMsr = pc::uart::kComBase[0] + pc::uart::kMsr;
  struct Case {
    const char* what;
    bool (*carrier_after_step)();
  };
  const Case cases[] = {
      {"modem control read and set again, then status",
       [] {
         pc::outportb(kMcr, pc::inportb(kMcr));
         return (pc::inportb(kMsr) & pc::uart::kMsrDcd) != 0;
       }},
      {"modem control read, then status",
       [] {
         (void)pc::inportb(kMcr);
         return (pc::inportb(kMsr) & pc::uart::kMsrDcd) != 0;
       }},
      {"status alone", [] { return (pc::inportb(kMsr) & pc::uart::kMsrDcd) != 0; }},
      {"a byte sent at every carrier check",
       [] {
         OxCommPutch('x');
         return OxCommIsCarrier() != 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int peer = real_time_caller_on_com1();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(c.carrier_after_step());
    std::thread hang_up([peer] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::close(peer);
    });
    // The host's clock, read outside the machine: it serves nothing.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    bool carrier = true;
    while (carrier && Clock::now() < deadline) carrier = c.carrier_after_step();
    hang_up.join();
    EXPECT_FALSE(carrier) << "the loop never saw the caller go";
    OxCommClose();
  }
}

// While a program sends without a pause, its UART answers on the short
// ways; a key the caller types meanwhile must still reach it, and every
// byte sent must reach the caller, in order.
TEST(ShortWays, ACallersKeyComesThroughWhileTheProgramSends) {
  int peer = real_time_caller_on_com1();
  ASSERT_GE(peer, 0);
  auto pattern = [](size_t i) { return static_cast<char>('a' + i % 26); };
  std::atomic<size_t> sent{SIZE_MAX};  // known once the program stops
  std::string received;  // the caller's, until it is joined
  std::atomic<size_t> received_count{0};
  std::thread caller([&] {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    auto type_at = Clock::now() + std::chrono::milliseconds(50);
    bool typed = false;
    while (received.size() < sent && Clock::now() < deadline) {
      if (!typed && Clock::now() >= type_at) typed = ::write(peer, "k", 1) == 1;
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      char buf[65536];
      ssize_t n = ::read(peer, buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
      received_count = received.size();
    }
  });
  int key = -1;
  size_t count = 0;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (key < 0 && Clock::now() < deadline) {
    OxCommPutch(pattern(count++));
    if (OxCommKeyPressed()) key = OxCommGetch();
  }
  sent = count;
  // The rest of the output goes at idle points.
  auto flushed_by = Clock::now() + std::chrono::seconds(5);
  while (received_count < count && Clock::now() < flushed_by) pc::idle();
  caller.join();
  EXPECT_EQ(key, 'k') << "the key never came through";
  std::string expected;
  for (size_t i = 0; i < count; ++i) expected += pattern(i);
  EXPECT_EQ(received.size(), count);
  EXPECT_TRUE(received == expected) << "the bytes at the caller are not the ones sent";
  OxCommClose();
  ::close(peer);
}

// ---------------------------------------------------------------- pty ---

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  struct termios slave_termios() const {
    struct termios t {};
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(fd, &t);
    ::close(fd);
    return t;
  }
};

class PtyDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_machine();
    ASSERT_FALSE(pty.slave.empty());
    original = pty.slave_termios();
    ASSERT_EQ(pc::testing::attach_host_line(1, pty.slave), "");
    open_door_port();
  }
  void TearDown() override { OxCommClose(); }
  Pty pty;
  struct termios original {};
};

TEST_F(PtyDevice, TermiosFollowsTheDivisor) {
  // A pty keeps the speed and the stop bits it is given, and is always
  // eight bits without parity, so only 8N1 and 8N2 can be seen on one.
  struct Case {
    int32_t rate;
    int stopbits;
    speed_t speed;
  } cases[] = {{2400, 1, B2400}, {38400, 2, B38400}, {115200, 1, B115200},
               {300, 1, B300},   {19200, 1, B19200},
               {16000, 1, B19200}};  // divisor 7: 16457 bps, nearest 19200
  for (const Case& c : cases) {
    OxCommSetPort(c.rate, 8, 0, c.stopbits);
    struct termios t = pty.slave_termios();
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.rate;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.rate;
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << c.rate;
    EXPECT_EQ(t.c_cflag & PARENB, 0u) << c.rate;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopbits == 2) << c.rate;
  }
  struct termios t = pty.slave_termios();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw: no line editing, echo or signals";
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(PtyDevice, EveryByteCrossesUnchangedBothWays) {
  door_send(all_bytes());
  EXPECT_EQ(read_some(pty.master, 256), all_bytes());
  write_all(pty.master, all_bytes());
  EXPECT_EQ(door_read(254), without_flow_control(all_bytes()));
}

TEST_F(PtyDevice, ClosingTheOtherSideDropsTheCarrier) {
  ::close(pty.master);
  pty.master = -1;
  EXPECT_TRUE(carrier_drops());
}

TEST_F(PtyDevice, TheLineIsGivenBackAsItWasFound) {
  OxCommSetPort(2400, 7, 1, 1);
  try {
    pc::exit(0);
  } catch (const pc::testing::ProgramExit&) {
  }
  struct termios t = pty.slave_termios();
  EXPECT_EQ(t.c_lflag, original.c_lflag);
  EXPECT_EQ(t.c_iflag, original.c_iflag);
  EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&original));
}

// A program that dies of a signal while it holds the line raw and
// non-blocking: the line is given back first, and the program still dies
// of that signal. Each signal in a child of its own.
// A socket or a pty (opened as a serial device is) tells a hang-up on its
// descriptor, so a door idle on one sleeps to its deadline, on either
// serial path: it is not woken once a second as a modem line is, and still
// sees the hang-up the moment it comes.
TEST(HostLines, ALineThatTellsItsHangUpSleepsToTheDeadline) {
  for (bool fossil : {false, true}) {
    for (bool pty_device : {false, true}) {
      SCOPED_TRACE(std::string(fossil ? "FOSSIL, " : "UART, ") + (pty_device ? "pty" : "socket"));
      fresh_machine(fossil);
      Pty pty;
      int peer = -1;
      if (pty_device) {
        ASSERT_EQ(pc::testing::attach_host_line(1, pty.slave), "");
        peer = std::exchange(pty.master, -1);
      } else {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        pc::testing::attach_fd_line(1, sv[0]);
        peer = sv[1];
      }
      open_door_port(fossil);
      int64_t t0 = pc::now_ms();
      pc::wake_at(pc::time() + 60);
      pc::idle();
      EXPECT_EQ(pc::now_ms() - t0, 60000);
      EXPECT_TRUE(OxCommIsCarrier());
      ::close(peer);
      t0 = pc::now_ms();
      pc::wake_at(pc::time() + 60);
      pc::idle();
      EXPECT_EQ(pc::now_ms(), t0) << "the hang-up ends the wait at once";
      EXPECT_FALSE(OxCommIsCarrier());
      OxCommClose();
    }
  }
}

TEST(PtyLineSignals, TheLineIsGivenBackBeforeTheProgramDiesOfTheSignal) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGALRM}) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    int held = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // as the BBS holds it
    ASSERT_GE(held, 0);
    struct termios original {};
    ASSERT_EQ(tcgetattr(held, &original), 0);
    int flags = fcntl(held, F_GETFL);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fresh_machine();
      // The line shares the BBS's open file: its non-blocking flag is the
      // BBS's too.
      if (!pc::testing::attach_host_line(1, "fd:" + std::to_string(held)).empty()) _exit(2);
      open_door_port();
      struct termios raw {};
      tcgetattr(held, &raw);
      if ((raw.c_lflag & ICANON) || !(fcntl(held, F_GETFL) & O_NONBLOCK)) _exit(3);
      raise(sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    struct termios after {};
    ASSERT_EQ(tcgetattr(held, &after), 0);
    EXPECT_EQ(after.c_lflag, original.c_lflag) << strsignal(sig);
    EXPECT_EQ(after.c_iflag, original.c_iflag) << strsignal(sig);
    EXPECT_EQ(after.c_oflag, original.c_oflag) << strsignal(sig);
    EXPECT_EQ(fcntl(held, F_GETFL), flags) << strsignal(sig);
    ::close(held);
  }
}

// The pty is the door's controlling terminal (a BBS that runs the door on
// a pty as its standard I/O): when the other side goes, the kernel sends
// SIGHUP. The door must see a lost carrier and end normally.
TEST(ControllingPty, HangUpIsALostCarrierNotADeathBySignal) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(pty.master);  // only the parent holds the other side
    setsid();
    int fd = ::open(pty.slave.c_str(), O_RDWR);  // becomes the controlling terminal
    fresh_machine();
    if (fd < 0 || !pc::testing::attach_host_line(1, "fd:" + std::to_string(fd)).empty()) _exit(2);
    open_door_port();
    if (!OxCommIsCarrier()) _exit(3);
    (void)!::write(ready[1], "r", 1);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (OxCommIsCarrier() && Clock::now() < deadline) pc::idle();
    _exit(OxCommIsCarrier() ? 4 : 0);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(pty.master);
  pty.master = -1;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ------------------------------------------------------------- telnet ---

// The other end of a telnet line, decoding what it reads by the RFCs.
struct TelnetPeer {
  int fd = -1;
  std::string data;                       // data bytes, IAC IAC undoubled
  std::vector<std::pair<int, int>> cmds;  // (WILL/WONT/DO/DONT, option)
  std::string raw;                        // everything as it came

  void read_for(int ms) {
    std::string got = read_some(fd, 1 << 20, ms);
    raw += got;
    pending_ += got;
    decode();
  }
  void read_data(size_t count, int ms = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (data.size() < count && Clock::now() < deadline) read_for(20);
  }
  bool has(int cmd, int option) const {
    for (auto& c : cmds)
      if (c.first == cmd && c.second == option) return true;
    return false;
  }

 private:
  void decode() {
    size_t i = 0;
    while (i < pending_.size()) {
      uint8_t b = static_cast<uint8_t>(pending_[i]);
      if (b != 255) {
        data += static_cast<char>(b);
        ++i;
        continue;
      }
      if (i + 1 >= pending_.size()) break;
      uint8_t cmd = static_cast<uint8_t>(pending_[i + 1]);
      if (cmd == 255) {
        data += '\xFF';
        i += 2;
      } else if (cmd >= 251 && cmd <= 254) {
        if (i + 2 >= pending_.size()) break;
        cmds.emplace_back(cmd, static_cast<uint8_t>(pending_[i + 2]));
        i += 3;
      } else {
        i += 2;
      }
    }
    pending_.erase(0, i);
  }
  std::string pending_;
};

constexpr int WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string iac(int cmd, int option) {
  return std::string{'\xFF', static_cast<char>(cmd), static_cast<char>(option)};
}

constexpr int COMPRESS2 = 86;

// IAC SB option ... IAC SE.
std::string sb(int option, const std::string& body) {
  return "\xFF\xFA"s + static_cast<char>(option) + body + "\xFF\xF0"s;
}

// The loopback port this process listens on, once it does: found in
// /proc/net/tcp by the inode of one of its own sockets. The door asks the
// system for a free port (listen:127.0.0.1:0), so no other program can
// take the port between choosing it and listening on it.
int own_listening_port() {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the header
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && local.rfind("0100007F:", 0) == 0 && inodes.count(inode))
      return std::stoi(local.substr(9), nullptr, 16);
  }
  return 0;
}

// A loopback port that refuses connections for as long as this lives: bound,
// never listening, so nobody else can take it meanwhile.
struct RefusingPort {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  RefusingPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~RefusingPort() { ::close(fd); }
};

int connect_retrying(int port) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// COM1 listens on a loopback port the system chooses, and a caller connects
// to it: the caller's socket, or -1 with the reason in `error`.
int attach_listening_line(std::string& error) {
  int fd = -1;
  std::thread caller([&] {
    int port = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while ((port = own_listening_port()) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fd = port ? connect_retrying(port) : -1;
  });
  error = pc::testing::attach_host_line(1, "listen:127.0.0.1:0");
  caller.join();
  if (error.empty() && fd < 0) error = "nobody could connect to the listening line";
  return fd;
}

class TelnetListen : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fresh_machine(GetParam());
    std::string error;
    client.fd = attach_listening_line(error);
    ASSERT_EQ(error, "");
    open_door_port(GetParam());
  }
  void TearDown() override {
    OxCommClose();
    if (client.fd >= 0) ::close(client.fd);
  }
  TelnetPeer client;
};

INSTANTIATE_TEST_SUITE_P(Paths, TelnetListen, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fossil"s : "Uart"s; });

TEST_P(TelnetListen, OffersBinaryEchoAndSuppressGoAhead) {
  client.read_for(100);
  EXPECT_TRUE(client.has(WILL, ECHO_));
  EXPECT_TRUE(client.has(WILL, SGA));
  EXPECT_TRUE(client.has(DO, SGA));
  EXPECT_TRUE(client.has(WILL, BINARY));
  EXPECT_TRUE(client.has(DO, BINARY));
  EXPECT_EQ(client.data, "");
}

TEST_P(TelnetListen, RefusesOptionsItDoesNotKnow) {
  client.read_for(50);
  client.cmds.clear();
  write_all(client.fd, iac(WILL, NAWS) + iac(DO, TTYPE) + iac(DO, BINARY) + iac(WILL, BINARY));
  door_read(1, 200);  // the door polls; the line answers meanwhile
  pc::idle();
  client.read_for(100);
  EXPECT_TRUE(client.has(DONT, NAWS));
  EXPECT_TRUE(client.has(WONT, TTYPE));
  EXPECT_FALSE(client.has(WONT, BINARY));
  EXPECT_FALSE(client.has(DONT, BINARY));
}

TEST_P(TelnetListen, ARefusalIsSaidOnceHoweverOftenTheRequestComes) {
  client.read_for(50);
  client.cmds.clear();
  // Requests for options the line refuses, over and over; and echo,
  // accepted as offered, then turned off and on again: each change of
  // echo is answered.
  std::string flood;
  for (int round = 0; round < 200; ++round)
    for (int option : {99, 98, TTYPE}) flood += iac(DO, option) + iac(WILL, option);
  flood += iac(DO, ECHO_) + iac(DONT, ECHO_) + iac(DO, ECHO_) + iac(DO, ECHO_);
  write_all(client.fd, flood + "k");
  EXPECT_EQ(door_read(1), "k");
  pc::idle();
  client.read_for(200);
  for (int option : {99, 98, TTYPE}) {
    int wont = 0, dont = 0;
    for (auto& c : client.cmds) {
      wont += c == std::make_pair(WONT, option);
      dont += c == std::make_pair(DONT, option);
    }
    EXPECT_EQ(wont, 1) << option;
    EXPECT_EQ(dont, 1) << option;
  }
  std::vector<std::pair<int, int>> echo;
  for (auto& c : client.cmds)
    if (c.second == ECHO_) echo.push_back(c);
  EXPECT_EQ(echo, (std::vector<std::pair<int, int>>{{WONT, ECHO_}, {WILL, ECHO_}}));
}

TEST_P(TelnetListen, DoorBytesAreDoubledOnTheWireAndComeOutUnchanged) {
  client.read_for(50);
  client.raw.clear();
  door_send(all_bytes() + "\xFF\xFF"s);
  client.read_data(258);
  EXPECT_EQ(client.data, all_bytes() + "\xFF\xFF"s);
  EXPECT_EQ(client.raw.size(), 258u + 3) << "each 0xFF doubled, nothing else added";
}

TEST_P(TelnetListen, CallerBytesArriveWithTheProtocolTakenOut) {
  struct Case {
    std::vector<std::string> packets;  // as the client sends them
    std::string door;                  // what the door reads
  } cases[] = {
      {{"a\r\nb"}, "a\rb"},
      {{"a\r\0b"s}, "a\rb"},
      {{"x\r", "\ny"}, "x\ry"},           // CR LF split across packets
      {{"x\r", "\0y"s}, "x\ry"},
      {{"\r\r\n"}, "\r\r"},
      {{"\n\0z"s}, "\n\0z"s},             // LF and NUL on their own stay
      {{"\xFF\xFFq"s}, "\xFFq"s},          // an escaped IAC is one 0xFF
      {{"1" + iac(DO, SGA) + "2"}, "12"},  // negotiation is not data
      {{"1" + iac(DO, 250) + "2"}, "12"},  // an option byte that looks like SB
      // A subnegotiation is for an option that is on, and none is: each is
      // left out whole, however it is split or what it holds.
      {{"a" + sb(NAWS, "\0\x50\0\x19"s) + "b"}, "ab"},
      {{"a\xFF", "\xFA\x18", "\0xterm\xFF"s, "\xF0" "b"}, "ab"},
      {{"a" + sb(TTYPE, "\xFF\xFF\xF0x"s) + "b"}, "ab"},  // IAC IAC and a bare SE inside
      // MCCP2 begun by the caller, never agreed: what follows is not
      // inflated (zlib's stream of "Q" reaches the door as its own bytes).
      {{sb(COMPRESS2, ""), "x\x9c\x0b\x04\0\0R\0R"s}, "x\x9c\x0b\x04\0\0R\0R"s},
  };
  for (const Case& c : cases) {
    std::string sent;
    for (const std::string& p : c.packets) {
      write_all(client.fd, p);
      sent += p;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(door_read(c.door.size()), c.door) << testing::PrintToString(sent);
    EXPECT_EQ(door_read(1, 50), "") << "nothing more";
  }
  std::string every = without_flow_control(all_bytes());
  std::string wire;
  for (char ch : every) wire += ch == '\xFF' ? "\xFF\xFF"s : std::string(1, ch);
  write_all(client.fd, wire);
  EXPECT_EQ(door_read(every.size()), every);
}

TEST_P(TelnetListen, TheCallerHangingUpDropsTheCarrier) {
  ::close(client.fd);
  client.fd = -1;
  EXPECT_TRUE(carrier_drops());
  door_send("anyone?");
}

// --------------------------------------------------------- tcp connect ---

class TcpConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_machine();
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_EQ(pc::testing::attach_host_line(1, "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port))), "");
    peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    open_door_port();
  }
  void TearDown() override {
    OxCommClose();
    ::close(peer);
    ::close(listener);
  }
  int listener = -1, peer = -1;
};

TEST_F(TcpConnect, APeerThatDoesNotNegotiateGetsRawBytes) {
  write_all(peer, "\r\n\xFF\xFFz"s);
  EXPECT_EQ(door_read(5), "\r\n\xFF\xFFz"s);
  door_send(all_bytes());
  EXPECT_EQ(read_some(peer, 256), all_bytes());
}

TEST_F(TcpConnect, APeerThatNegotiatesGetsTelnet) {
  write_all(peer, iac(DO, BINARY) + "k\r\n");
  EXPECT_EQ(door_read(2), "k\r");
  TelnetPeer t;
  t.fd = peer;
  door_send("\xFF!"s);
  t.read_data(2);
  EXPECT_EQ(t.data, "\xFF!"s);
  EXPECT_TRUE(t.has(WILL, BINARY));
  EXPECT_EQ(t.raw.substr(t.raw.size() - 3), "\xFF\xFF!"s);
}

// ------------------------------------------------------- input budget ---

using pc::InputBudget;

// Text whose every byte says where it belongs: a byte lost, doubled or out
// of place shows.
std::string numbered(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += std::to_string(i) + ' ';
  s.resize(size);
  return s;
}

// The program reads the line as a door waiting for a key does: it sleeps
// to a far deadline between looks, so only the line itself (or a key) can
// wake it early. Returns what it read by the time `count` bytes came, the
// carrier went or `real_ms` passed; the machine time at which each of the
// sysop's keys was there goes to `key_times`.
std::string read_sleeping(size_t count, std::vector<int64_t>* key_times = nullptr, int real_ms = 20000) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::milliseconds(real_ms);
  while (got.size() < count && Clock::now() < deadline && OxCommIsCarrier()) {
    while (got.size() < count && OxCommKeyPressed()) got += static_cast<char>(OxCommGetch());
    if (got.size() == count) break;
    while (pc::key_waiting()) {
      pc::REGS r{};
      pc::int86(0x16, &r, &r);
      if (key_times) key_times->push_back(pc::now_ms());
    }
    pc::wake_at(pc::time() + 60);
    pc::idle();
  }
  return got;
}

// Writes `unit` over and over without blocking until the host holds no
// more of it; returns how much went.
size_t fill_host(int fd, const std::string& unit) {
  std::string chunk;
  while (chunk.size() < 16384) chunk += unit;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t sent = 0;
  for (int stuck = 0; stuck < 3;) {
    ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n > 0) {
      sent += static_cast<size_t>(n);
      stuck = 0;
      continue;
    }
    ++stuck;  // a socket's buffers may grow a little more after a moment
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return sent;
}

// Up to the burst the caller's bytes reach the program at once; beyond it
// at the budget's pace of machine time, the program waking for them though
// it sleeps to a far deadline. Every byte arrives, in order.
TEST_P(SocketLine, TheCallersBytesAreTakenAtOnceUpToTheBurstThenAtTheBudgetsPace) {
  struct Case {
    const char* what;
    size_t bytes;
  } cases[] = {
      {"a typed line", 20},
      {"a pasted answer", 2000},
      {"a paste just short of the burst", InputBudget::kBurst - 100},
      {"a flood of three bursts", 3 * InputBudget::kBurst},
  };
  int room = 512 * 1024;  // the whole flood waits in the host at once
  setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  for (const Case& c : cases) {
    pc::advance_clock(2000);  // a caller who has sent nothing for a while
    std::string sent = numbered(c.bytes);
    std::atomic<bool> written{false};
    std::thread writer([&] {
      write_all(peer, sent);
      written = true;
    });
    for (int i = 0; i < 200 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int64_t start = pc::now_ms();
    std::string got = read_sleeping(sent.size());
    int64_t took = pc::now_ms() - start;
    writer.join();
    EXPECT_TRUE(got == sent) << c.what << ": " << got.size() << " of " << sent.size() << " bytes, in order: "
                             << (sent.compare(0, got.size(), got) == 0);
    int64_t beyond = std::max<int64_t>(0, static_cast<int64_t>(c.bytes) - InputBudget::kBurst);
    int64_t least_ms = beyond * 1000 / InputBudget::kBytesPerSecond;
    EXPECT_GE(took, least_ms) << c.what << ": faster than the budget";
    EXPECT_LE(took, least_ms + 100) << c.what << ": held back longer than the budget asks";
  }
}

// Flow control from the caller is taken out by the driver, a whole FIFO at
// a time: a caller who sends nothing but XON does not wake the door once
// for every byte, which would keep it busy however slowly the line reads.
TEST_P(SocketLine, FlowControlBytesDoNotWakeTheProgramOneByOne) {
  const int count = 2000;
  write_all(peer, std::string(count, '\x11') + "k");
  uint64_t before = pc::idle_calls();
  EXPECT_EQ(door_read(1), "k");
  EXPECT_LT(pc::idle_calls() - before, static_cast<uint64_t>(count / 8));
}

// Telnet negotiation the line throws away is read at the budget's pace
// too: the flood waits in the host instead of keeping the door decoding.
// The refusal still goes out once, the data after the flood arrives in
// order, and a key of the sysop's pressed meanwhile is there at its time.
TEST_P(TelnetListen, ANegotiationFloodIsReadAtTheBudgetsPace) {
  client.read_for(50);
  client.cmds.clear();
  const size_t flood_bytes = 4 * InputBudget::kBurst;
  std::string flood;
  while (flood.size() < flood_bytes) flood += iac(DO, 99);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    write_all(client.fd, "a" + flood + "bc");
    written = true;
  });
  for (int i = 0; i < 200 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int64_t start = pc::now_ms();
  pc::testing::script_key('k', start + 1000);
  std::vector<int64_t> key_times;
  std::string got = read_sleeping(3, &key_times);
  int64_t took = pc::now_ms() - start;
  writer.join();
  EXPECT_EQ(got, "abc");
  int64_t least_ms = static_cast<int64_t>(flood.size() - InputBudget::kBurst) * 1000 / InputBudget::kBytesPerSecond;
  EXPECT_GE(took, least_ms) << "the flood was read faster than the budget";
  EXPECT_LE(took, least_ms + 200);
  client.read_for(100);
  EXPECT_EQ(std::count(client.cmds.begin(), client.cmds.end(), std::make_pair(WONT, 99)), 1);
  EXPECT_EQ(key_times, std::vector<int64_t>{start + 1000}) << "the sysop's key waited for the flood";
}

// COM1 on one end of a socketpair: the other end, or -1 with the reason.
int attach_socketpair(std::string& error) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  pc::testing::attach_fd_line(1, sv[0]);
  return sv[1];
}

// A caller who hangs up in the middle of a flood is gone at once, though
// what he sent would take the budget seconds to read: the line watches for
// the hang-up while his input waits in the host.
TEST(InputBudget, AHangUpDuringAFloodDropsTheCarrierAtOnce) {
  struct Case {
    const char* what;
    std::string unit;                               // what the caller floods with
    std::function<int(std::string& error)> attach;  // the caller's end, or -1
    std::function<int(int fd)> hang_up;             // the caller's end if still open, or -1
  } cases[] = {
      {"a socket peer closing", "x",
       attach_socketpair,
       [](int fd) { return ::close(fd), -1; }},
      {"a socket peer shutting its side", "x",
       attach_socketpair,
       [](int fd) { return shutdown(fd, SHUT_WR) == 0 ? fd : -1; }},
      {"a telnet caller who never reads closing (a reset)", iac(DO, 99), attach_listening_line,
       [](int fd) { return ::close(fd), -1; }},
      {"the far side of a pty closing", "x",
       [](std::string& error) {
         int master = posix_openpt(O_RDWR | O_NOCTTY);
         if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
           error = "no pty";
           return -1;
         }
         error = pc::testing::attach_host_line(1, ptsname(master));
         return master;
       },
       [](int fd) { return ::close(fd), -1; }},
  };
  for (const Case& c : cases) {
    fresh_machine();
    std::string error;
    int fd = c.attach(error);
    ASSERT_EQ(error, "") << c.what;
    ASSERT_GE(fd, 0) << c.what;
    open_door_port();
    // The flood fills the host; the program takes what the budget lets
    // through for a second, and the host is filled again.
    size_t sent = fill_host(fd, c.unit);
    int64_t until = pc::now_ms() + 1000;
    while (pc::now_ms() < until && OxCommIsCarrier()) {
      while (OxCommKeyPressed()) OxCommGetch();
      pc::idle();
    }
    sent += fill_host(fd, c.unit);
    ASSERT_TRUE(OxCommIsCarrier()) << c.what;
    int64_t hung_up = pc::now_ms();
    fd = c.hang_up(fd);
    // The virtual clock jumps to the program's deadline at once when the
    // host has nothing to say: the host is given a moment of real time to
    // see the hang-up, as the machine's wait would.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (OxCommIsCarrier() && Clock::now() < deadline) {
      while (OxCommKeyPressed()) OxCommGetch();
      pc::wake_at(pc::time() + 60);
      pc::idle();
    }
    EXPECT_EQ(OxCommIsCarrier(), 0) << c.what;
    EXPECT_LE(pc::now_ms() - hung_up, 250) << c.what << " (" << sent << " bytes sent)";
    OxCommClose();
    if (fd >= 0) ::close(fd);
  }
}

TEST(HostLines, LinesThatCannotOpenSayWhy) {
  fresh_machine();
  EXPECT_NE(pc::testing::attach_host_line(1, "/nonexistent/ttyS9"), "");
  RefusingPort refusing;
  ASSERT_NE(refusing.port, 0);
  EXPECT_NE(pc::testing::attach_host_line(1, "tcp:127.0.0.1:" + std::to_string(refusing.port)), "");
  EXPECT_NE(pc::testing::attach_host_line(1, "fd:987"), "");
}

}  // namespace
