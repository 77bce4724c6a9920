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

constexpr uint8_t kTriggers[4] = {1, 4, 8, 14};  // by FCR bits 6-7
constexpr int kFifoSize = 16;

// A program that reads LSR or MSR this many times in a row, touching no
// other register of the UART in between, is waiting for the line (CTS,
// the transmitter, XON, a byte): it gives up the processor then, as the
// keyboard poll does, so that waits cost nothing and virtual time moves
// on in tests. A program that gets on reads or writes the data register,
// or sets the modem control again, before its next wait.
constexpr int kPollsBeforeIdle = 64;

class Uart final : public Device {
 public:
  explicit Uart(int index) : index_(index), irq_line_(kComIrq[index]) {
    per_access_service = false;
  }

  // A driver's accesses around every byte it sends (MSR, MCR, LSR, THR)
  // are answered on a short way when nothing waits to be taken in, no run
  // of polls is due to give up the processor and the line has room;
  // everything else takes the full way. The short ways call nothing, so
  // that the bus (inportb, outportb) can answer with them inline; they
  // return false where the full way must answer. `reg` is 0-7.
  // Each short way's own bit implies kQuickOpen (a line is there), so
  // each tests its bit first: the common access makes one test fewer.
  [[gnu::always_inline]] bool quick_read(unsigned reg, uint8_t& value) {
    assert(reg <= 7);
    assert(quick_ == quick_ways());
    if (reg == kMcr) {
      if (!(quick_ & kQuickOpen) || line_->available() > 0) return false;
      value = mcr_;
      forget_status();
      return true;
    }
    if (reg == kMsr) {
      if (!(quick_ & kQuickMsr) || line_->available() > 0 || !poll_run_open()) return false;
      value = msr_;
      note_status();
      return true;
    }
    if (reg == kLsr) {
      if (!(quick_ & kQuickLsr) || line_->available() > 0 || !poll_run_open() ||
          !line_->has_put_room())
        return false;
      if (!(ier_ & kIerRx)) polled_ = true;
      value = kLsrThre | kLsrTemt;
      note_status();
      return true;
    }
    return false;
  }

  [[gnu::always_inline]] bool quick_write(unsigned reg, uint8_t value) {
    assert(reg <= 7);
    assert(quick_ == quick_ways());
    // Into a line with room, without the transmitter interrupt: the byte
    // is stored in the line's buffer and nothing else changes.
    if (reg == kData) {
      if (!(quick_ & kQuickThr) || line_->available() > 0 || !line_->has_put_room()) return false;
      forget_status();
      line_->send(value);
      thre_pending_ = true;
      return true;
    }
    // A driver sets DTR, RTS and OUT2 again before every byte it sends:
    // the same value again changes nothing.
    if (reg == kMcr) {
      if (!(quick_ & kQuickMcrWrite) || line_->available() > 0 || (value & kMcrAll) != mcr_)
        return false;
      forget_status();
      return true;
    }
    return false;
  }

  // Any access, by the short way where it can.
  uint8_t read_port(unsigned reg) {
    uint8_t value;
    if (!quick_read(reg, value)) port_in_slow(static_cast<int>(reg), value);
    return value;
  }
  void write_port(unsigned reg, uint8_t value) {
    if (!quick_write(reg, value)) port_out_slow(static_cast<int>(reg), value);
  }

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
    quick_ = quick_ways();
  }

  void send_output() override {
    if (line_) line_->push();
  }

  int poll_fd(short& events) override {
    if (!line_) return -1;
    return line_->poll_fd(events);
  }

  void poll_ready(short revents) override {
    if (line_) line_->poll_ready(revents);
  }

  // The look comes from tick() at the service point that ends the wait,
  // for the FOSSIL driver's port too: a change of the modem lines sets
  // the MSR deltas and raises the modem status interrupt there.
  int64_t look_within_ms() override { return line_ ? line_->look_within_ms() : -1; }

  int output_fd() override { return line_ ? line_->output_fd() : -1; }

  void output_ready() override {
    if (line_) line_->output_ready();
  }

  bool input_pending() override {
    // Bytes the model will move on at the next service point.
    if (!line_ || line_->available() == 0 || fossil_owned_ || (mcr_ & kMcrLoop)) return false;
    return listening() && rx_count_ < capacity();
  }

  void flush() override {
    if (line_) line_->flush();
  }

  size_t deliver_output() override {
    if (!line_) return 0;
    line_->push();
    if (line_->output_pending() == 0) return 0;
    line_->wait_send();
    return line_->output_pending();
  }

  Line* line() { return line_.get(); }

  void attach(std::unique_ptr<Line> line) {
    line_ = std::move(line);
    per_access_service = line_ && line_->changes_anytime();
    update_msr();
    msr_ &= kMsrLines;  // a line plugged in at boot is no change of state
    update_intr();
    quick_ = quick_ways();
  }

  void wire(int irq_line) {
    if (intr_) lower_irq(irq_line_);
    irq_line_ = irq_line;
    if (intr_) raise_irq(irq_line_);
  }

  void set_fossil_owned(bool owned) { fossil_owned_ = owned; }

 private:
  // The interrupt output is worked out again only where an access changes
  // what it depends on (received bytes, a read-once flag or indication,
  // the enable or control registers): most accesses change nothing.
  void port_in_slow(int reg, uint8_t& value);
  void port_out_slow(int reg, uint8_t value);
  void port_in_work(int reg, uint8_t& value);
  void port_out_work(int reg, uint8_t value);

  // Which short ways are open, by what only the full ways change (a
  // service point's tick, a full access, a line plugged in): each of
  // those works it out again at its end.
  static constexpr uint8_t kQuickOpen = 1;      // any short way at all, MCR read among them
  static constexpr uint8_t kQuickMsr = 2;       // no change of the modem lines to report
  static constexpr uint8_t kQuickLsr = 4;       // nothing received, no error, no look due
  static constexpr uint8_t kQuickThr = 8;       // the data register goes straight to the line
  static constexpr uint8_t kQuickMcrWrite = 16; // the modem control the line has is the register's
  uint8_t quick_ways() const {
    uint8_t q = 0;
    // A read to recover from, or a line that changes at any access, and
    // every access takes the full way; so it does without a line. Bytes
    // the line holds for the receiver are asked of it at each access.
    if (rx_quiet_ || per_access_service || !line_) return 0;
    q |= kQuickOpen;  // and each bit below only with it
    if (!(msr_ & kMsrDeltas)) q |= kQuickMsr;
    if (rx_count_ == 0 && !drained_ && !lsr_errors_ && !(mcr_ & kMcrLoop)) q |= kQuickLsr;
    if (!(lcr_ & kLcrDlab) && !(ier_ & kIerTx) && !(mcr_ & kMcrLoop)) q |= kQuickThr;
    if (control_applied_) q |= kQuickMcrWrite;
    return q;
  }

  int capacity() const { return fifo_on_ ? kFifoSize : 1; }

  // A status read may be answered on the short way: no run of polls is
  // due to end.
  bool poll_run_open() const { return streak_.below(kPollsBeforeIdle); }

  // Any access but a status read ends a run of polls.
  void forget_status() { streak_.reset(); }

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
    if (streak_.reached(kPollsBeforeIdle)) {
      streak_.reset();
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
  void note_status() { streak_.add(); }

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

  bool transmitter_ready() {
    if (!line_ || (mcr_ & kMcrLoop) || line_->can_send()) return true;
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

  uint8_t quick_ = 0;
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

  uint16_t applied_divisor_ = 12;
  uint8_t applied_format_ = 0x03;
  bool applied_dtr_ = false, applied_rts_ = false, control_applied_ = false;

  uint32_t flush_tick_ = 0;
  PollRun streak_;  // reads of LSR and MSR in a row, nothing else between
};

// The UARTs by the block of eight ports they answer, below 400h, the end
// of the ISA bus's decoded I/O space; nullptr where there is none.
constexpr unsigned kDecodedPorts = 0x400;
extern std::array<Uart*, kDecodedPorts / 8> g_uart_at_block;

inline Uart* uart_at(uint16_t port) {
  return port < kDecodedPorts ? g_uart_at_block[port >> 3] : nullptr;
}

}  // namespace pc::uart_model

#endif  // QUORBIT_PC_UART_MODEL_H
