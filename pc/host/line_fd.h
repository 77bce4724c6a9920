// Host lines on a descriptor: stdio, fd:N, serial devices and sockets.
// Shared by the backends in pc/host/line*.cpp.
#ifndef QUORBIT_PC_HOST_LINE_FD_H
#define QUORBIT_PC_HOST_LINE_FD_H

#include <termios.h>

#include <chrono>

#include <string>
#include <vector>

#include "pc/line.h"
#include "pc/line_spec.h"

namespace pc {

// How fast a line reads its caller: a token bucket on the machine's clock.
// The budget fills at a steady rate up to a burst; each byte read from the
// host spends one. Once it is spent the line rests until a good part has
// come back, so that a flood is read in a few large reads a second and the
// rest waits in the host, where flow control holds the caller back.
class InputBudget {
 public:
  // Far above anything a person types or a modem carries (115200 bps is
  // 11.5 KB a second), so only a flood ever waits; the burst takes a whole
  // pasted answer or a client's opening negotiation at once.
  static constexpr int64_t kBytesPerSecond = 64 * 1024;
  static constexpr int64_t kBurst = 64 * 1024;
  // A spent budget is used again once this much has come back.
  static constexpr int64_t kResume = 4 * 1024;

  explicit InputBudget(int64_t now_ms) : since_ms_(now_ms) {}
  // How many bytes may be read now; 0 while resting.
  size_t allowance(int64_t now_ms);
  void spend(size_t bytes);
  // The machine time at which a resting budget may be used again, or -1
  // when it is not resting.
  int64_t resume_ms() const;

 private:
  // Bytes times 1000: the budget grows by kBytesPerSecond every ms.
  static constexpr int64_t kScale = 1000;
  int64_t milli_bytes_ = kBurst * kScale;
  int64_t since_ms_;
  bool resting_ = false;
};

// A line on one descriptor or a pair (stdio reads 0 and writes 1). The
// descriptors are made non-blocking; output gathers in a buffer and is
// written in chunks, at idle points and at every tick, so the program
// never waits for the host; beyond a high-water mark the transmitter is
// busy, and the buffer never holds much more. Anything that ends the line
// (end of file, a read or write error, EPIPE, EIO, a SIGHUP that is not
// the sysop's) is a lost carrier; from then on output is dropped and
// nothing is read. The caller's input is read within an InputBudget; while
// it rests the line is not offered to poll() for reading, only for the
// hang-up, and idle() wakes when the budget is back.
class FdLine : public Line {
 public:
  FdLine(int read_fd, int write_fd, bool owned);
  ~FdLine() override;

  void look() override;
  void push() override;
  void wait_send() override;
  size_t output_pending() override { return closed_ ? 0 : pending(); }
  void discard_output() override;
  bool carrier() override;
  bool cts() override;
  bool dsr() override;
  bool ri() override;
  uint8_t modem_status() override;
  void set_control(bool dtr, bool rts) override;
  void set_format(uint16_t divisor, uint8_t lcr) override;
  int64_t look_within_ms() override;
  int poll_fd(short& events) override;
  void poll_ready(short revents) override;
  int output_fd() override;
  void output_ready() override;
  void flush() override;

  // For a serial device opened by path: its modem lines decide the
  // carrier and CTS, and closing it must not hang up.
  void use_modem_lines();

 protected:
  void send_slow(uint8_t byte) override;
  bool can_send_slow() override;

  // Bytes as they come from the host, and the program's bytes on their
  // way to it: where telnet (and a character-set translation, when one
  // is added) sits. The defaults pass bytes through unchanged.
  virtual void decode(const uint8_t* data, size_t length) { receive(data, length); }
  virtual void encode(const uint8_t* data, size_t length) { append_output(data, length); }

  // Output the line makes itself (telnet answers) goes here directly. The
  // caller's input is not read while the output is full (see
  // output_full), so what it can make is bounded.
  void append_output(const uint8_t* data, size_t length);
  void lose();
  bool lost() const { return closed_; }

 private:
  size_t staged() const { return static_cast<size_t>(put_position() - stage_.get()); }
  size_t pending() const { return staged() + out_.size() - out_pos_; }
  // Opens the put area as far as the stage has room and the high-water
  // mark allows: every byte the program may store there unasked is one
  // that send_slow() would have staged and can_send_slow() allowed.
  void open_room();
  // True while the output holds all it may: the caller's input then waits
  // in the host, so a caller who sends without reading fills no memory.
  bool output_full() const;
  void encode_stage();
  // True while the line would take input from the host, the budget aside:
  // it has room for it and the output is not full.
  bool input_wanted() const;
  // True while the line takes input from the host: it wants some and the
  // budget allows.
  bool may_read();
  // Reads what the host holds as far as may_read() allows; true when
  // the host has nothing more for now (or the line is lost), false when
  // input is left there, behind which the caller going away is then
  // looked for without reading (watch_hangup).
  bool read_input();
  // True while the budget holds input back in the host.
  bool held_by_budget();
  void watch_hangup();
  void write_output();
  // Forgets the output not yet written to the host, staged or encoded.
  void clear_output();
  void refresh_modem();
  void restore();

  int read_fd_, write_fd_;
  bool owned_;
  bool closed_ = false;
  bool tty_ = false;           // read side is a terminal
  bool modem_ = false;         // modem lines are read from the device
  bool dcd_ = true, cts_ = true, dsr_ = true, ri_ = false;
  bool restored_ = false;
  size_t high_water_;
  bool have_termios_ = false;
  struct termios saved_termios_ {};
  int saved_read_flags_ = -1, saved_write_flags_ = -1;
  int read_note_ = -1, write_note_ = -1;  // for an ending by signal (pc/host/signals.h)
  InputBudget budget_;
  int64_t hangup_look_ms_ = -1;  // when watch_hangup last asked the host
  // Since when the host has taken nothing of the output waiting for it
  // (the last write that took some, or the output found empty).
  std::chrono::steady_clock::time_point stalled_since_ = std::chrono::steady_clock::now();
  std::unique_ptr<uint8_t[]> stage_;  // program bytes not yet encoded, up to the put position
  std::vector<uint8_t> out_;     // encoded bytes for the host
  size_t out_pos_ = 0;
};

// Serial devices by path; tcp: and listen: lines (pc/host/line_telnet.cpp).
std::unique_ptr<Line> open_device_line(const std::string& path, std::string& error);
std::unique_ptr<Line> open_tcp_line(const LineSpec& spec, std::string& error);
std::unique_ptr<Line> open_listen_line(const LineSpec& spec, std::string& error);
// The two halves of a listen: line: a socket that listens (-1 and the
// reason in `error` when it cannot), and the wait for its one caller on it,
// which closes the listening socket.
int open_listener(const LineSpec& spec, std::string& error);
std::unique_ptr<Line> accept_listen_line(int listener, const LineSpec& spec, std::string& error);
// A telnet session on a descriptor that another process has already
// negotiated (a BBS handing its caller's socket to the door).
std::unique_ptr<Line> joined_telnet_line(int fd, bool owned);

// The options of a PC_COMn text (",utf8", ",auto") put around a line opened from
// it (pc/host/line_utf8.cpp). nullptr stays nullptr.
std::unique_ptr<Line> with_line_options(std::unique_ptr<Line> line, const LineSpec& spec);

}  // namespace pc

#endif  // QUORBIT_PC_HOST_LINE_FD_H
