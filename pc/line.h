// The serial side of the virtual PC: a caller's line as the UART model and
// the FOSSIL service see it (bytes in, bytes out, modem signals), and how
// the lines behind COM1-COM4 are reached. Backends: pc/host/line*.cpp for
// host lines, pc/testing/caller.cpp for the test harness's scripted caller.
#ifndef QUORBIT_PC_LINE_H
#define QUORBIT_PC_LINE_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/port_bus.h"

namespace pc {

// How often a line whose modem lines change without an event is looked at
// while the machine sleeps. A DOS door read the carrier on every pass of
// its loop; once a second ends the session of a caller who hung up before
// anyone could tell, and costs nothing that can be measured.
constexpr int64_t kModemLookMs = 1000;

class Line {
 public:
  Line() = default;
  // The put area may point into the line's own storage (see put_).
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  virtual ~Line() = default;

  // Bytes from the caller that the backend holds, already decoded (telnet
  // commands taken out). The UART or FOSSIL takes them when it has room;
  // until then they wait here, and behind a full buffer in the host.
  size_t available() const { return available_; }
  uint8_t peek() const { return in_[in_pos_]; }
  uint8_t take() {
    assert(available_ > 0);
    uint8_t b = in_[in_pos_++];
    --available_;
    if (available_ == 0) {
      in_.clear();
      in_pos_ = 0;
    }
    return b;
  }

  // Looks at the host (a system call): reads what has arrived while there
  // is room for it, and writes output once a good chunk has gathered.
  virtual void look() {}
  // Writes all pending output now, without blocking.
  virtual void push() {}
  // One byte for the caller. Never blocks: the backend buffers it. A
  // program sends a screen a byte at a time, so the common case is a
  // store into the backend's buffer here, without a call.
  void send(uint8_t byte) {
    if (put_->room()) *put_->at++ = byte;
    else send_slow(byte);
  }
  // False while the backend holds as much unsent output as it will take;
  // the transmitter then reports busy, so the program goes at the line's
  // speed.
  bool can_send() { return has_put_room() || can_send_slow(); }
  // True while send() stores into the put area without a call.
  bool has_put_room() const { return put_->room(); }
  // The put area itself, for the UART's short way to the data register
  // (pc/port_bus.h).
  const PutArea* put_area() const { return put_; }
  // Keeps the put area in `home` from now on, as it is: the UART that
  // owns the line keeps it beside the other bytes its short ways read, so
  // that they reach it without a pointer. `home` outlives the line.
  void keep_put_area_in(PutArea* home) {
    assert(home);
    *home = *put_;
    put_ = home;
  }
  // Waits while can_send() is false: until the line has room, the
  // program's next deadline (wake_at) or anything else the machine's idle
  // wait sees (the sysop's keys, a hang-up, a signal, a scripted event),
  // whichever is first. The default is that wait itself (wait_for_room).
  virtual void wait_send();
  // Bytes of output the program sent that have not been written to the
  // host yet.
  virtual size_t output_pending() { return 0; }
  // Throws away the output not yet written to the host (the program purges
  // its transmitter: the session it was for has ended).
  virtual void discard_output() {}

  // Modem status: DCD, CTS, DSR, RI.
  virtual bool carrier() = 0;
  virtual bool cts() { return true; }
  virtual bool dsr() { return carrier(); }
  virtual bool ri() { return false; }
  // The four as MSR bits 4-7 (CTS, DSR, RI, DCD), in one call.
  virtual uint8_t modem_status() {
    return static_cast<uint8_t>((cts() ? 0x10 : 0) | (dsr() ? 0x20 : 0) | (ri() ? 0x40 : 0) |
                                (carrier() ? 0x80 : 0));
  }
  // Modem control and line format as the UART holds them: DTR and RTS,
  // the divisor of 115200 bps and the line control value (data bits,
  // stop bits, parity).
  virtual void set_control(bool dtr, bool rts) {}
  virtual void set_format(uint16_t divisor, uint8_t lcr) {}

  // True for a line whose input and signals may change at any platform
  // call (the test harness's scripted caller), not only when the host is
  // looked at; its UART is then serviced at every port access.
  virtual bool changes_anytime() const { return false; }

  // For idle(): how long the machine may sleep before it looks at this
  // line again, in milliseconds, or -1 for as long as it likes: the
  // default, for a line whose every change (input, a hang-up) comes as an
  // event on its descriptor or as a scripted event. A serial device is
  // opened with CLOCAL, so its modem lines (DCD, CTS, DSR) change without
  // any event, and are seen only when a look reads them.
  virtual int64_t look_within_ms() { return -1; }
  // For idle(): the descriptor to wait on (see Device::poll_fd).
  virtual int poll_fd(short& events) { return -1; }
  virtual void poll_ready(short revents) {}
  // ... and the descriptor output waits to be written to, when it is
  // another one (see Device::output_fd).
  virtual int output_fd() { return -1; }
  virtual void output_ready() {}
  // Delivers everything buffered before the program ends and gives the
  // host line back as it was found.
  virtual void flush() {}

 protected:
  // What send() and can_send() do once the put area (below) is used up,
  // or for a backend that never opens one.
  virtual void send_slow(uint8_t byte) = 0;
  virtual bool can_send_slow() { return true; }
  // The put area: room in the backend's own output buffer, from `at` to
  // `end`, that send() may fill without asking. The backend opens it only
  // as far as every byte stored there would have been taken by a call of
  // its own, and reads back how far it was filled through put_position().
  // It opens at most kPutWindow bytes at a time: the UART's short way to
  // the data register counts nothing, so the full access that finds the
  // room used up is the machine's service point while a program sends,
  // every few microseconds of a screen.
  static constexpr size_t kPutWindow = 1024;
  void set_put_area(uint8_t* at, uint8_t* end) {
    assert(at <= end);
    put_->at = at;
    put_->end = static_cast<size_t>(end - at) > kPutWindow ? at + kPutWindow : end;
  }
  uint8_t* put_position() const { return put_->at; }

  // Most a backend keeps; beyond it bytes wait in the host.
  static constexpr size_t kInputLimit = 4096;
  size_t input_room() const { return available() < kInputLimit ? kInputLimit - available() : 0; }
  // Forgets what the caller sent that the program has not taken: a
  // caller who is gone has no keys left to act on.
  void drop_input() {
    in_.clear();
    in_pos_ = 0;
    available_ = 0;
  }
  void receive(const uint8_t* data, size_t length) {
    if (in_pos_ > 0 && in_pos_ >= in_.size() / 2) {
      in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(in_pos_));
      in_pos_ = 0;
    }
    in_.insert(in_.end(), data, data + length);
    available_ = in_.size() - in_pos_;
  }

 private:
  std::vector<uint8_t> in_;
  size_t in_pos_ = 0;
  size_t available_ = 0;  // in_.size() - in_pos_, asked at every port access
  PutArea own_put_;
  PutArea* put_ = &own_put_;  // never null
};

// Opens a host line from its PC_COMn text (stdio, fd:N, a device path,
// tcp:HOST:PORT, listen:HOST:PORT, with ,utf8 options). "none" gives
// nullptr and no error; a line that cannot be opened gives nullptr and
// the reason in `error`.
std::unique_ptr<Line> open_host_line(const std::string& spec, std::string& error);
// The line of COMn (index 0-3) from its PC_COMn text, at boot. A listen:
// line only listens here and COMn has no line yet: the wait for its caller
// comes when the program answers the port (answer_line, pc/pc.h).
std::unique_ptr<Line> open_boot_line(int index, const std::string& spec, std::string& error);
// True while COMn's listen: line has not been answered.
bool line_waits_for_answer(int index);
// A host descriptor (socket, pipe or tty) used as it is; the line owns it.
std::unique_ptr<Line> fd_line(int fd, bool owned);

// The lines behind COM1-COM4 (index 0-3): nullptr when nothing is there.
Line* com_line(int index);
void attach_com_line(int index, std::unique_ptr<Line> line);
// Which interrupt line the UART of COMn is wired to (4, 3, 4, 3 as usual).
void wire_com_irq(int index, int irq_line);
// The line an ",irq=N" option of a PC_COMn text names, or 0.
int com_irq_option(const std::string& spec);
// While the FOSSIL driver has a port initialised it owns the line, and the
// UART model leaves the line's input alone.
void set_fossil_owner(int index, bool owned);
// The FOSSIL driver takes what the line of COMn brings into its own
// buffer (at every service point, as its interrupt handler would).
void fossil_receive(int index);

// Gives up the processor while the program waits for the line (CTS, an
// XON): until something arrives or the next tick. Keys
// waiting unread do not cut it short, since it is not them the program
// waits for; bytes the serial models can still move do.
void wait_for_line();
// The wait of a line's wait_send() once its host takes nothing more: the
// machine's idle wait, until the host has room for the line's output, the
// program's next deadline, a hang-up, a signal or the sysop's key.
// Waiting keys do not cut it short, but one of the sysop's that waits
// unread ends it at the next tick, where a busy program looks at them.
void wait_for_room();

// Installed by install_serial_hardware.
void install_pic();
void install_uarts();
void install_fossil();

}  // namespace pc

#endif  // QUORBIT_PC_LINE_H
