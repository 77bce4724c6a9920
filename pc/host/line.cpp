// Host lines on descriptors: stdio, fd:N and serial devices by path, and
// the choice of backend from a PC_COMn text.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "pc/core_internal.h"
#include "pc/host/line_fd.h"
#include "pc/host/signals.h"
#include "pc/host/tty.h"

namespace pc {

namespace {

// Output is written once this much has gathered (or at an idle point or
// a tick); beyond the high-water mark the transmitter reports busy. A
// socket or pty takes output as fast as it comes; a modem line takes it
// at its speed, so the door keeps only a little ahead of it there.
constexpr size_t kChunk = 16 * 1024;
constexpr size_t kHighWater = 256 * 1024;
constexpr size_t kModemHighWater = 4 * 1024;
// Beyond the high-water mark output that the line makes itself (telnet
// answers to what the caller sends) still has this much room; once that is
// used up too, the caller's input is not read until the caller reads.
constexpr size_t kAnswerRoom = 4 * 1024;
// At exit, output keeps being written while the host takes some of it at
// least this often: a caller who has taken nothing for that long (XOFF, a
// closed window, CTS down) is not reading, and the node is not held for
// him; what the host holds already still reaches him if he reads again.
constexpr int kFlushStallMs = 1000;

// A SIGHUP is the hang-up of a terminal: the sysop's, when it is the one
// that has gone (the door goes on without a local screen), else the
// caller's line, or whoever started the door telling it to end. Either of
// those is a lost carrier. Decided once, at the first look after it came.
bool hangup_is_lost_carrier() {
  static int verdict = -1;
  if (!hangup_signalled()) return false;
  if (verdict < 0) {
    int fd = tty_display_fd(display());
    pollfd p{fd, 0, 0};
    bool sysops = fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
    verdict = sysops ? 0 : 1;
  }
  return verdict == 1;
}

int make_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

speed_t nearest_speed(long bps) {
  static constexpr struct {
    long bps;
    speed_t code;
  } kSpeeds[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},
                 {150, B150},     {200, B200},     {300, B300},     {600, B600},
                 {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
                 {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                 {115200, B115200}};
  speed_t best = B9600;
  long best_gap = -1;
  for (const auto& s : kSpeeds) {
    long gap = std::labs(s.bps - bps);
    if (best_gap < 0 || gap < best_gap) {
      best_gap = gap;
      best = s.code;
    }
  }
  return best;
}

// How often a line whose budget holds its input back asks the host whether
// the caller is still there, while the program runs without idling.
constexpr int64_t kHangupLookMs = 10;

}  // namespace

size_t InputBudget::allowance(int64_t now_ms) {
  if (now_ms > since_ms_) {
    milli_bytes_ = std::min(kBurst * kScale, milli_bytes_ + (now_ms - since_ms_) * kBytesPerSecond);
    since_ms_ = now_ms;
  }
  if (resting_ && milli_bytes_ >= kResume * kScale) resting_ = false;
  return resting_ ? 0 : static_cast<size_t>(milli_bytes_ / kScale);
}

void InputBudget::spend(size_t bytes) {
  assert(!resting_ && static_cast<int64_t>(bytes) * kScale <= milli_bytes_ &&
         "only what the allowance gave is read");
  milli_bytes_ -= static_cast<int64_t>(bytes) * kScale;
  if (milli_bytes_ < kScale) resting_ = true;
}

int64_t InputBudget::resume_ms() const {
  if (!resting_) return -1;
  int64_t missing = kResume * kScale - milli_bytes_;
  return since_ms_ + (missing + kBytesPerSecond - 1) / kBytesPerSecond;
}

FdLine::FdLine(int read_fd, int write_fd, bool owned)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      owned_(owned),
      high_water_(kHighWater),
      budget_(now_ms()),
      stage_(std::make_unique<uint8_t[]>(kChunk)) {
  set_put_area(stage_.get(), stage_.get());
  // The machine catches them at boot; a line made on a machine that did
  // not boot from the environment (a test's) catches them here.
  catch_ending_signals();
  saved_read_flags_ = make_nonblocking(read_fd_);
  if (write_fd_ != read_fd_) saved_write_flags_ = make_nonblocking(write_fd_);
  have_termios_ = isatty(read_fd_) && tcgetattr(read_fd_, &saved_termios_) == 0;
  // However the program ends, the line is left as it was found.
  read_note_ = note_found(read_fd_, saved_read_flags_, have_termios_ ? &saved_termios_ : nullptr, nullptr);
  if (write_fd_ != read_fd_) write_note_ = note_found(write_fd_, saved_write_flags_, nullptr, nullptr);
  if (have_termios_) {
    // A terminal line carries the caller's bytes as they are: no echo,
    // no line editing, no signals from ^C, no CR to LF.
    tty_ = true;
    struct termios t = saved_termios_;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(read_fd_, TCSANOW, &t);
  }
}

FdLine::~FdLine() {
  restore();
  if (owned_) {
    ::close(read_fd_);
    if (write_fd_ != read_fd_) ::close(write_fd_);
  }
}

void FdLine::use_modem_lines() {
  int bits = 0;
  if (!tty_ || ioctl(read_fd_, TIOCMGET, &bits) != 0) return;  // a pty has none
  modem_ = true;
  high_water_ = kModemHighWater;
  struct termios t {};
  if (tcgetattr(read_fd_, &t) == 0) {
    t.c_cflag |= CRTSCTS;
    tcsetattr(read_fd_, TCSANOW, &t);
  }
  refresh_modem();
}

void FdLine::lose() {
  closed_ = true;
  clear_output();
  drop_input();
}

void FdLine::clear_output() {
  set_put_area(stage_.get(), stage_.get());
  out_.clear();
  out_pos_ = 0;
}

void FdLine::open_room() {
  uint8_t* at = put_position();
  size_t room = kChunk - staged();
  size_t waiting = pending();
  if (closed_ || waiting >= high_water_) room = 0;
  else if (high_water_ - waiting < room) room = high_water_ - waiting;
  set_put_area(at, at + room);
}

void FdLine::append_output(const uint8_t* data, size_t length) {
  if (out_pos_ > 0 && out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  }
  out_.insert(out_.end(), data, data + length);
}

void FdLine::encode_stage() {
  size_t n = staged();
  if (n == 0) return;
  // Encoding may add output of the line's own (nothing reads the stage
  // meanwhile); the stage is empty afterwards.
  set_put_area(stage_.get(), stage_.get());
  encode(stage_.get(), n);
}

bool FdLine::output_full() const { return pending() >= high_water_ + kAnswerRoom; }

bool FdLine::input_wanted() const { return !closed_ && input_room() > 0 && !output_full(); }

bool FdLine::may_read() { return input_wanted() && budget_.allowance(now_ms()) > 0; }

bool FdLine::read_input() {
  uint8_t buf[4096];
  while (may_read()) {
    size_t want = std::min({input_room(), budget_.allowance(now_ms()), sizeof buf});
    ssize_t n = ::read(read_fd_, buf, want);
    if (n > 0) {
      budget_.spend(static_cast<size_t>(n));
      [[maybe_unused]] size_t before = available();
      decode(buf, static_cast<size_t>(n));
      // The budget counts the bytes as they come from the host, and that
      // bounds what the program is given too: nothing on the way makes
      // more of them (the line takes no compression from the caller).
      assert((closed_ || available() - before <= static_cast<size_t>(n)) &&
             "decoding never gives the program more bytes than were read");
      if (static_cast<size_t>(n) < want) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    lose();  // end of file, EIO of a hung-up pty, a reset connection
    return true;
  }
  return closed_;
}

void FdLine::write_output() {
  bool took = out_pos_ == out_.size();
  while (!closed_ && out_pos_ < out_.size()) {
    ssize_t n = ::write(write_fd_, out_.data() + out_pos_, out_.size() - out_pos_);
    if (n > 0) {
      out_pos_ += static_cast<size_t>(n);
      took = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    lose();  // EPIPE, EIO, a reset connection
    return;
  }
  if (took) stalled_since_ = std::chrono::steady_clock::now();
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ > kHighWater) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(out_pos_));
    out_pos_ = 0;
  }
}

void FdLine::refresh_modem() {
  int bits = 0;
  if (!modem_ || closed_) return;
  if (ioctl(read_fd_, TIOCMGET, &bits) != 0) return;
  dcd_ = bits & TIOCM_CAR;
  cts_ = bits & TIOCM_CTS;
  dsr_ = bits & TIOCM_DSR;
  ri_ = bits & TIOCM_RNG;
}

bool FdLine::held_by_budget() {
  return input_wanted() && budget_.allowance(now_ms()) == 0;
}

// Input left in the host (a budget at rest, the program's keys or the
// output full) keeps a hang-up from being read: a pty or pipe says
// POLLHUP, a socket the peer reset POLLERR, and one it shut POLLRDHUP,
// without anything being read. What the caller sent before he went is lost
// with him, as bytes in flight are when a modem hangs up.
void FdLine::watch_hangup() {
  int64_t now = now_ms();
  if (hangup_look_ms_ >= 0 && now - hangup_look_ms_ < kHangupLookMs) return;
  hangup_look_ms_ = now;
  pollfd p{read_fd_, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) lose();
}

void FdLine::look() {
  if (closed_) return;
  if (!read_input()) watch_hangup();
  if (closed_) return;
  if (pending() >= kChunk) {
    encode_stage();
    write_output();
  }
  refresh_modem();
  open_room();
}

void FdLine::push() {
  if (closed_) return;
  encode_stage();
  write_output();
  open_room();
}

void FdLine::send_slow(uint8_t byte) {
  // A program that honours the busy transmitter stops at the high-water
  // mark; one that does not loses what it writes into the full buffer,
  // as a UART's holding register would, rather than grow it. (Telnet may
  // double every byte staged, hence twice the mark.)
  if (closed_ || pending() >= 2 * high_water_ + kAnswerRoom) return;
  // A stage filled to the brim, here or through the put area, goes out
  // before the byte that finds it full.
  if (staged() == kChunk) {
    push();
    if (closed_) return;
  }
  uint8_t* at = put_position();
  *at = byte;
  set_put_area(at + 1, at + 1);
  open_room();
}

bool FdLine::can_send_slow() {
  if (!closed_ && pending() >= high_water_) push();
  else open_room();
  return closed_ || pending() < high_water_;
}

void FdLine::wait_send() {
  if (closed_) return;
  push();
  // The host took too little: the wait's poll has the descriptor's room
  // among the things it waits for, and writes when it comes.
  if (!closed_ && pending() >= high_water_) wait_for_room();
}

bool FdLine::carrier() {
  if (hangup_is_lost_carrier()) lose();
  return !closed_ && (!modem_ || dcd_);
}

bool FdLine::cts() { return !modem_ || cts_; }
bool FdLine::dsr() { return modem_ ? dsr_ : !closed_; }
bool FdLine::ri() { return modem_ && ri_; }

uint8_t FdLine::modem_status() {
  if (hangup_is_lost_carrier()) lose();
  if (!modem_) return closed_ ? 0x10 : 0xB0;
  return static_cast<uint8_t>((cts_ ? 0x10 : 0) | (dsr_ ? 0x20 : 0) | (ri_ ? 0x40 : 0) |
                              (dcd_ && !closed_ ? 0x80 : 0));
}

void FdLine::set_control(bool dtr, bool rts) {
  if (!tty_ || closed_) return;
  int dtr_bit = TIOCM_DTR, rts_bit = TIOCM_RTS;
  // Errors are expected on a pty, which has no modem lines.
  ioctl(read_fd_, dtr ? TIOCMBIS : TIOCMBIC, &dtr_bit);
  ioctl(read_fd_, rts ? TIOCMBIS : TIOCMBIC, &rts_bit);
}

void FdLine::set_format(uint16_t divisor, uint8_t lcr) {
  struct termios t {};
  if (!tty_ || closed_ || divisor == 0 || tcgetattr(read_fd_, &t) != 0) return;
  speed_t speed = nearest_speed(115200L / divisor);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  t.c_cflag |= kSizes[lcr & 3];
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;
    if (lcr & 0x20) t.c_cflag |= CMSPAR;  // stick parity
  }
  tcsetattr(read_fd_, TCSANOW, &t);
}

int64_t FdLine::look_within_ms() {
  if (closed_) return -1;
  // A line that holds its caller's input back does not offer its
  // descriptor for reading meanwhile: it is looked at again when its
  // budget is back.
  int64_t within = -1;
  if (held_by_budget()) within = std::max<int64_t>(0, budget_.resume_ms() - now_ms());
  // The modem lines are read by TIOCMGET at a look; a pty, socket or pipe
  // says a hang-up on its descriptor, and its sleep is not cut short.
  if (modem_ && (within < 0 || within > kModemLookMs)) within = kModemLookMs;
  return within;
}

int FdLine::poll_fd(short& events) {
  if (closed_) return -1;
  // What the line does not read now is left in the host, and a hang-up
  // behind it is looked for all the same.
  events = may_read() ? POLLIN : POLLRDHUP;
  if (pending() > 0 && write_fd_ == read_fd_) events |= POLLOUT;
  return read_fd_;
}

void FdLine::poll_ready(short revents) {
  // The other side is gone and nothing is left to read, or nothing that
  // will be read before the caller's hang-up is old news (see
  // watch_hangup).
  if (((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN)) || (revents & POLLRDHUP)) {
    lose();
    return;
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) read_input();
  if (revents & POLLOUT) write_output();
  open_room();
}

int FdLine::output_fd() {
  return !closed_ && write_fd_ != read_fd_ && pending() > 0 ? write_fd_ : -1;
}

void FdLine::output_ready() {
  encode_stage();
  write_output();
  open_room();
}

void FdLine::discard_output() {
  if (closed_) return;
  clear_output();
  open_room();
}

void FdLine::flush() {
  encode_stage();
  while (!closed_ && out_pos_ < out_.size()) {
    write_output();
    if (closed_ || out_.empty()) break;
    // Nobody takes it: give up rather than hang on. The stall counts from
    // before the end, so a caller who stopped reading a while ago costs
    // the end no wait at all.
    if (std::chrono::steady_clock::now() - stalled_since_ > std::chrono::milliseconds(kFlushStallMs))
      break;
    pollfd p{write_fd_, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  restore();
  // The descriptors are as they were found (blocking, perhaps): the line
  // is done, nothing more goes through it.
  lose();
}

void FdLine::restore() {
  if (restored_) return;
  restored_ = true;
  if (have_termios_) {
    struct termios t = saved_termios_;
    // Closing a modem port must not drop DTR: the caller goes back to
    // the BBS with the line up.
    if (modem_) t.c_cflag &= ~HUPCL;
    tcsetattr(read_fd_, modem_ && !closed_ ? TCSADRAIN : TCSANOW, &t);
  }
  if (saved_read_flags_ >= 0) fcntl(read_fd_, F_SETFL, saved_read_flags_);
  if (saved_write_flags_ >= 0) fcntl(write_fd_, F_SETFL, saved_write_flags_);
  forget_found(read_note_);
  forget_found(write_note_);
}

std::unique_ptr<Line> fd_line(int fd, bool owned) {
  return std::make_unique<FdLine>(fd, fd, owned);
}

std::unique_ptr<Line> open_device_line(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  auto line = std::make_unique<FdLine>(fd, fd, true);
  line->use_modem_lines();
  return line;
}

namespace {

std::unique_ptr<Line> open_line_base(const LineSpec& spec, std::string& error) {
  error.clear();
  switch (spec.kind) {
    case LineSpec::Kind::kNone:
      return nullptr;
    case LineSpec::Kind::kStdio:
      return std::make_unique<FdLine>(0, 1, false);
    case LineSpec::Kind::kFd:
      if (fcntl(spec.fd, F_GETFD) < 0) {
        error = "descriptor " + std::to_string(spec.fd) + " is not open";
        return nullptr;
      }
      return fd_line(spec.fd, false);
    case LineSpec::Kind::kTcp:
      return open_tcp_line(spec, error);
    case LineSpec::Kind::kListen:
      return open_listen_line(spec, error);
    case LineSpec::Kind::kDevice:
      return open_device_line(spec.path, error);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Line> open_host_line(const std::string& text, std::string& error) {
  std::optional<LineSpec> spec = parse_line_spec(text);
  if (!spec) {
    error = "not a line setting";
    return nullptr;
  }
  return with_line_options(open_line_base(*spec, error), *spec);
}

}  // namespace pc
