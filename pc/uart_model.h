// The UART model of COM1-COM4 (pc/uart.cpp): its class is here so that
// the port bus (pc/core.cpp) can answer a driver's accesses around every
// byte it sends on the model's short way without a call. Only pc/ includes
// this.
#ifndef QUORBIT_PC_UART_MODEL_H
#define QUORBIT_PC_UART_MODEL_H

#include <array>
#include <cassert>
#include <memory>

#include "pc/core_internal.h"
#include "pc/hardware.h"
#include "pc/line.h"

namespace pc::uart_model {

using namespace uart;

// Whether the machine lets the UARTs open their short ways: not while a
// service point is due at every access (see open_short_ways).
extern bool g_short_ways_open;

constexpr uint8_t kTriggers[4] = {1, 4, 8, 14};  // by FCR bits 6-7
constexpr int kFifoSize = 16;

class Uart final : public Device {
 public:
  // The short-way bytes are the slot of the UART's block of ports: one
  // UART at a time holds it, and leaves it shut.
  explicit Uart(int index)
      : q_(bus::g_quick_at_block[kComBase[index] >> 3]), index_(index), irq_line_(kComIrq[index]) {
    assert(!q_.open());
    per_access_service = false;
    sync_quick();
  }
  ~Uart() override {
    line_.reset();  // its last words may still go into the put area
    q_ = bus::QuickUart{};
  }

  // Any access: by the short way where it can (the bus tries it inline
  // first, but a service point at this access came between), else the
  // full way, which is also where a run of polls that the short ways have
  // used up ends (see read_status).
  uint8_t read_port(unsigned reg) {
    uint8_t value;
    if (!q_.read(reg, value)) port_in_slow(static_cast<int>(reg), value);
    return value;
  }
  void write_port(unsigned reg, uint8_t value) {
    if (!q_.write(reg, value)) port_out_slow(static_cast<int>(reg), value);
  }

  bus::QuickUart* quick() { return &q_; }

  // Brings the short ways' bytes up to the UART's state, and the run of
  // polls to wherever it is counted now.
  void sync_quick() {
    int left = polls_left();
    status_left_ = left;
    q_.gate = quick_open() ? left : bus::QuickUart::kShut;
    q_.mcr = mcr_;
    q_.msr = msr_;
  }

  // Whether the short ways' bytes are what the full ways would answer
  // now. The ways may be shut where they could be open (that only costs
  // full accesses), never the other way round.
  bool quick_agrees() const {
    bool put_here = line_ ? line_->put_area() == &q_.put : !q_.put.room();
    return put_here && q_.mcr == mcr_ && (!q_.open() || (quick_open() && q_.msr == msr_));
  }

  // A counted idle call: a run of polls starts again after it.
  void restart_poll_run() { forget_status(); }

  void service(bool host_due) override { tick(host_due); }

  // Whether tick() has anything to do at a port access: a read to recover
  // from, or bytes the receiver would take. Modem lines of a host line
  // change only when it is looked at (a host-due service point).
  bool tick_due() const {
    return rx_quiet_ || per_access_service || (line_ && line_->available() > 0);
  }

  // The model's own time passing: the interrupt output may rise again
  // after a read, bytes move from the line into the receiver, the modem
  // lines are read. Done at service points and at this UART's own port
  // accesses.
  void tick(bool host_due) {
    bool changed = rx_quiet_;
    rx_quiet_ = false;
    if (line_) {
      if (host_due) {
        line_->look();
        uint32_t tick = current_tick();
        if (tick != flush_tick_) {
          flush_tick_ = tick;
          line_->push();
        }
      }
      if (fossil_owned_) {
        fossil_receive(index_);
      } else if (listening() && rx_count_ < capacity() && line_->available() > 0) {
        refill();
        changed = true;
      }
      uint8_t old = msr_;
      update_msr();
      changed |= msr_ != old;
      // A modem line that changed (a hang-up above all) is news the
      // program may be waiting for, with or without the modem status
      // interrupt: an idle call whose first look finds it ends at once,
      // rather than sleep toward a deadline a minute away.
      if ((msr_ ^ old) & kMsrLines) note_wakeup();
    }
    if (changed) update_intr();
    sync_quick();
  }

  void send_output() override {
    if (line_) line_->push();
    sync_quick();
  }

  int poll_fd(short& events) override {
    if (!line_) return -1;
    return line_->poll_fd(events);
  }

  void poll_ready(short revents) override {
    if (line_) line_->poll_ready(revents);
    sync_quick();
  }

  // The look comes from tick() at the service point that ends the wait,
  // for the FOSSIL driver's port too: a change of the modem lines sets
  // the MSR deltas and raises the modem status interrupt there.
  int64_t look_within_ms() override { return line_ ? line_->look_within_ms() : -1; }

  int output_fd() override { return line_ ? line_->output_fd() : -1; }

  void output_ready() override {
    if (line_) line_->output_ready();
    sync_quick();
  }

  bool input_pending() override {
    // Bytes the model will move on at the next service point.
    if (!line_ || line_->available() == 0 || fossil_owned_ || (mcr_ & kMcrLoop)) return false;
    return listening() && rx_count_ < capacity();
  }

  void flush() override {
    if (line_) line_->flush();
    sync_quick();
  }

  size_t deliver_output() override {
    if (!line_) return 0;
    line_->push();
    // Whatever the host did not take: the wait ends when it has room.
    if (line_->output_pending() > 0) wait_for_room();
    sync_quick();
    return line_->output_pending();
  }

  Line* line() { return line_.get(); }

  void attach(std::unique_ptr<Line> line) {
    line_ = std::move(line);
    if (line_)
      line_->keep_put_area_in(&q_.put);
    else
      q_.put = PutArea{};
    per_access_service = line_ && line_->changes_anytime();
    update_msr();
    msr_ &= kMsrLines;  // a line plugged in at boot is no change of state
    update_intr();
    sync_quick();
  }

  void wire(int irq_line) {
    if (intr_) lower_irq(irq_line_);
    irq_line_ = irq_line;
    if (intr_) raise_irq(irq_line_);
  }
  int irq_line() const { return irq_line_; }

  void set_fossil_owned(bool owned) {
    fossil_owned_ = owned;
    sync_quick();
  }

 private:
  // The interrupt output is worked out again only where an access changes
  // what it depends on (received bytes, a read-once flag or indication,
  // the enable or control registers): most accesses change nothing.
  void port_in_slow(int reg, uint8_t& value);
  void port_out_slow(int reg, uint8_t value);
  void port_in_work(int reg, uint8_t& value);
  void port_out_work(int reg, uint8_t value);

  // Whether the short ways may open. What that depends on changes only
  // in the full ways, at a service point's tick, and where the line is
  // looked at or plugged in; each of those ends with sync_quick(). Room in
  // the line changes at every byte sent, and is asked of the put area at
  // each access that needs it.
  bool quick_open() const {
    if (!g_short_ways_open) return false;
    // A read to recover from, a line that changes at any access, bytes
    // the line holds for the receiver, a line the FOSSIL driver owns: every
    // access takes the full way; so it does without a line.
    if (rx_quiet_ || per_access_service || !line_ || fossil_owned_ || line_->available() > 0) return false;
    // A modem line's change is reported once, by the full way.
    if (msr_ & kMsrDeltas) return false;
    // A status read that finds nothing marks the receiver as polled; once
    // it listens, that is no change.
    if (rx_count_ != 0 || drained_ || lsr_errors_ || (mcr_ & kMcrLoop) || !((ier_ & kIerRx) || polled_))
      return false;
    // The transmitter interrupt is off and already pending, so a byte
    // sent changes nothing but the line.
    if ((lcr_ & kLcrDlab) || (ier_ & kIerTx) || !thre_pending_) return false;
    // Told the line is full, the program's next access decides whether a
    // status read waits (see transmitter_ready): the full way sees it.
    if (told_busy_) return false;
    return control_applied_;
  }

  int capacity() const { return fifo_on_ ? kFifoSize : 1; }

  // The run of polls is counted in one place at a time: by the short
  // ways while they are open, else here.
  int& polls_left() { return q_.open() ? q_.gate : status_left_; }

  // Any access but a status read ends a run of polls, and a program that
  // was told the line is full has moved on to something else.
  void forget_status() {
    polls_left() = bus::kPollsBeforeIdle;
    told_busy_ = false;
  }

  // The receiver takes bytes from the line once the program listens: the
  // receive interrupt is on, or it polls LSR. Until then they wait in the
  // host, so the stale-byte read that drivers do at open never eats a key
  // the caller typed ahead.
  bool listening() const { return (ier_ & kIerRx) || polled_ || (mcr_ & kMcrLoop); }

  void refill() {
    if (fossil_owned_ || (mcr_ & kMcrLoop)) return;
    while (rx_count_ < capacity() && line_->available() > 0) push_rx(line_->take());
  }

  void push_rx(uint8_t b) {
    assert(rx_count_ < capacity() && "the receiver takes a byte only when there is room");
    rx_[(rx_head_ + rx_count_) % rx_.size()] = b;
    ++rx_count_;
  }

  uint8_t read_rbr() {
    if (rx_count_ == 0) return rbr_;
    assert(rx_count_ <= kFifoSize && rx_head_ >= 0 && rx_head_ < kFifoSize);
    rbr_ = rx_[rx_head_];
    rx_head_ = (rx_head_ + 1) % rx_.size();
    --rx_count_;
    note_byte_taken();
    // Reading lets the interrupt output fall until the next service
    // point, where it rises again if data is still waiting: a fresh edge,
    // as the 16550's time-out indication gives, so a handler that leaves
    // early is called again rather than never.
    rx_quiet_ = true;
    if (line_ && listening()) refill();
    if (rx_count_ == 0) drained_ = true;
    return rbr_;
  }

  uint8_t read_iir() {
    uint8_t code = interrupt_code();
    if (code == kIirThre) thre_pending_ = false;
    return static_cast<uint8_t>(code | (fifo_on_ ? kIirFifosOn : 0x00));
  }

  // LSR or MSR, on the full way. A run of polls that is long enough gives
  // up the processor here.
  uint8_t read_status(int reg) {
    if (polls_left() <= 0) {
      forget_status();
      wait_for_line();
      if (tick_due()) tick(false);
    }
    uint8_t value;
    if (reg == kLsr) {
      int count = rx_count_;
      uint8_t errors = lsr_errors_;
      value = read_lsr();
      if (rx_count_ != count || errors) update_intr();
    } else {
      value = read_msr();
      if (value & kMsrDeltas) update_intr();
    }
    note_status();
    return value;
  }

  // A status read. A wait may look at both registers in turn (carrier and
  // CTS in MSR, the transmitter in LSR): its run of polls goes on whichever
  // of the two it reads.
  void note_status() { --polls_left(); }

  uint8_t read_lsr() {
    if (!(ier_ & kIerRx)) polled_ = true;
    if (line_ && listening()) {
      refill();
      if (rx_count_ == 0 && drained_) {
        // The program has taken everything: worth one look at the host.
        drained_ = false;
        line_->look();
        refill();
      }
    }
    uint8_t v = lsr_errors_;
    if (rx_count_ > 0) v |= kLsrDr;
    if (transmitter_ready()) v |= kLsrThre | kLsrTemt;
    lsr_errors_ = 0;
    return v;
  }

  // A full line is waited on where the program asks again with nothing but
  // status reads between: the first read that finds it full says so at
  // once, so that the program does what it has to first (the door's driver
  // looks at the sysop's keys and the time, and may give the character
  // up), and the wait that follows has the deadline it set.
  bool transmitter_ready() {
    if (!line_ || (mcr_ & kMcrLoop) || line_->can_send()) {
      told_busy_ = false;
      return true;
    }
    if (!told_busy_) {
      told_busy_ = true;
      return false;
    }
    line_->wait_send();
    return line_->can_send();
  }

  // The modem lines as of the last look at the host (or, for a line that
  // changes at any time, of this access's tick): they cannot change
  // between two looks.
  uint8_t read_msr() {
    uint8_t v = msr_;
    msr_ &= kMsrLines;
    return v;
  }

  void write_thr(uint8_t v) {
    if (mcr_ & kMcrLoop) {
      if (rx_count_ < capacity()) push_rx(v);
      else lsr_errors_ |= kLsrOe;
    } else if (line_) {
      line_->send(v);
    }
    thre_pending_ = true;
  }

  void write_fcr(uint8_t v) {
    // Switching the FIFO on or off keeps what was received: the model
    // never discards a caller's bytes unless the program asks to.
    fifo_on_ = v & kFcrEnable;
    if (fifo_on_ && (v & kFcrClearRx)) {
      rx_count_ = 0;
      rx_head_ = 0;
    }
    // The line's output not yet on the wire stands for the transmit FIFO:
    // a driver that resets it (the session it was for has ended) wants
    // none of it sent.
    if (fifo_on_ && (v & kFcrClearTx) && line_) line_->discard_output();
    trigger_ = kTriggers[v >> 6];
  }

  void apply_format() {
    uint16_t divisor = static_cast<uint16_t>(dll_ | (dlm_ << 8));
    uint8_t format = lcr_ & 0x7F;
    if (line_ && (divisor != applied_divisor_ || format != applied_format_)) {
      applied_divisor_ = divisor;
      applied_format_ = format;
      line_->set_format(divisor, format);
    }
  }

  void apply_control() {
    // In loopback the outputs to the modem are held inactive.
    bool dtr = !(mcr_ & kMcrLoop) && (mcr_ & kMcrDtr);
    bool rts = !(mcr_ & kMcrLoop) && (mcr_ & kMcrRts);
    if (line_ && (dtr != applied_dtr_ || rts != applied_rts_ || !control_applied_)) {
      control_applied_ = true;
      applied_dtr_ = dtr;
      applied_rts_ = rts;
      line_->set_control(dtr, rts);
    }
  }

  void update_msr() {
    uint8_t s = 0;
    if (mcr_ & kMcrLoop) {
      if (mcr_ & kMcrRts) s |= kMsrCts;
      if (mcr_ & kMcrDtr) s |= kMsrDsr;
      if (mcr_ & kMcrOut1) s |= kMsrRi;
      if (mcr_ & kMcrOut2) s |= kMsrDcd;
    } else if (line_) {
      s = line_->modem_status();
    }
    uint8_t old = msr_ & kMsrLines;
    uint8_t changed = old ^ s;
    uint8_t delta = msr_ & kMsrDeltas;
    if (changed & kMsrCts) delta |= kMsrDcts;
    if (changed & kMsrDsr) delta |= kMsrDdsr;
    if ((old & kMsrRi) && !(s & kMsrRi)) delta |= kMsrTeri;
    if (changed & kMsrDcd) delta |= kMsrDdcd;
    msr_ = static_cast<uint8_t>(s | delta);
  }

  uint8_t interrupt_code() const {
    if ((ier_ & kIerLine) && lsr_errors_) return kIirLine;
    if ((ier_ & kIerRx) && rx_count_ > 0 && !rx_quiet_)
      return (fifo_on_ && rx_count_ < trigger_) ? kIirRxTimeout : kIirRxData;
    if ((ier_ & kIerTx) && thre_pending_) return kIirThre;
    if ((ier_ & kIerModem) && (msr_ & kMsrDeltas)) return kIirModem;
    return kIirNone;
  }

  void update_intr() {
    bool want = (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoop) && interrupt_code() != kIirNone;
    if (want == intr_) return;
    intr_ = want;
    if (want) raise_irq(irq_line_);
    else lower_irq(irq_line_);
  }

  bus::QuickUart& q_;  // in bus::g_quick_at_block
  // The run of polls while the short ways are shut (see polls_left).
  int status_left_ = bus::kPollsBeforeIdle;
  int index_;
  int irq_line_;
  std::unique_ptr<Line> line_;

  std::array<uint8_t, kFifoSize> rx_{};
  int rx_head_ = 0;
  int rx_count_ = 0;
  uint8_t rbr_ = 0;
  bool rx_quiet_ = false;
  bool drained_ = false;
  bool polled_ = false;
  bool fossil_owned_ = false;

  // Divisor 12 and 8N1: 9600 bps, as a BIOS leaves a port.
  uint8_t dll_ = 12, dlm_ = 0;
  uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0, scr_ = 0;
  uint8_t lsr_errors_ = 0;
  uint8_t msr_ = 0;
  bool fifo_on_ = false;
  uint8_t trigger_ = 1;
  bool thre_pending_ = false;
  bool intr_ = false;
  bool told_busy_ = false;  // a status read found the line full, none has found room since

  uint16_t applied_divisor_ = 12;
  uint8_t applied_format_ = 0x03;
  bool applied_dtr_ = false, applied_rts_ = false, control_applied_ = false;

  uint32_t flush_tick_ = 0;
};

// The UARTs by the block of eight ports they answer (as
// bus::g_quick_at_block has their short ways).
using bus::kDecodedPorts;
extern std::array<Uart*, kDecodedPorts / 8> g_uart_at_block;

// After a counted idle call (see idle_calls).
void restart_poll_runs();

// Shuts every UART's short ways (false), for as long as a service point
// is due at every access, or lets each UART open them where its state
// allows (true).
// The core calls it at the end of every service point and wherever a
// service point becomes due at the next access.
void open_short_ways(bool open);

inline Uart* uart_at(uint16_t port) {
  return port < kDecodedPorts ? g_uart_at_block[port >> 3] : nullptr;
}

}  // namespace pc::uart_model

#endif  // QUORBIT_PC_UART_MODEL_H
