// The test harness's scripted caller (pc/testing.h) as a line backend,
// and the harness calls that put lines on the COM ports.
#include <algorithm>

#include "pc/core_internal.h"
#include "pc/line.h"
#include "pc/testing.h"

namespace pc {

namespace testing {

// Joins a test's scripted CallerLine to the Line interface that a COM port talks to. The
// CallerLine holds the signals, the script and the record of sent bytes; the backend passes
// program output to program_sent and brings typed bytes back through add. Signal changes that are
// due take effect at once, while later ones wait as timed events or, behind a modem, in a list
// that catch_up applies. The callers live in a fixed array, so the pointers held by backends and
// events outlast any one line.
class CallerBackend : public Line {
 public:
  explicit CallerBackend(CallerLine* caller) : caller_(caller) { caller->backend_ = this; }
  // An old backend may be destroyed after a new one has taken over the same caller; the check
  // keeps it from cutting the new link.
  ~CallerBackend() override {
    if (caller_ && caller_->backend_ == this) caller_->backend_ = nullptr;
  }

  void add(const std::string& bytes) {
    receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void send_slow(uint8_t byte) override { caller_->program_sent(byte); }
  bool changes_anytime() const override { return true; }
  bool carrier() override { return caller_->carrier_; }
  bool cts() override { return caller_->cts_; }
  bool dsr() override { return caller_->dsr_; }
  bool ri() override { return caller_->ri_; }
  bool can_send_slow() override { return caller_->reading_; }
  void set_control(bool dtr, bool rts) override {
    // Only a fall of DTR hangs up, so this must compare with the old dtr_ before it is
    // overwritten. DTR starts low, and writing it low again drops nothing.
    if (caller_->dtr_ && !dtr && caller_->hang_up_on_dtr_) caller_->carrier_ = false;
    caller_->dtr_ = dtr;
    caller_->rts_ = rts;
  }
  void set_format(uint16_t divisor, uint8_t lcr) override {
    caller_->divisor_ = divisor;
    caller_->lcr_ = lcr;
  }

 protected:
  CallerLine* caller_;
};

// The caller behind a modem on a serial device: the modem lines as the
// last look at the host read them (TIOCMGET), and a look only when the
// machine makes one.
class ModemBackend final : public CallerBackend {
 public:
  // The flag sends later signal changes to unannounced_, and the first read fills the copies the
  // port will see until the next look.
  explicit ModemBackend(CallerLine* caller) : CallerBackend(caller) {
    caller->behind_modem_ = true;
    read_modem_lines();
  }

  void look() override { read_modem_lines(); }
  bool changes_anytime() const override { return false; }
  int64_t look_within_ms() override { return kModemLookMs; }
  bool carrier() override { return dcd_; }
  bool cts() override { return cts_; }
  bool dsr() override { return dsr_; }
  bool ri() override { return ri_; }

 private:
  void read_modem_lines() {
    caller_->catch_up();
    dcd_ = caller_->carrier_;
    cts_ = caller_->cts_;
    dsr_ = caller_->dsr_;
    ri_ = caller_->ri_;
  }

  bool dcd_ = true, cts_ = true, dsr_ = true, ri_ = false;
};

namespace {

CallerLine g_callers[4];

bool valid_com(int com) { return com >= 1 && com <= 4; }

}  // namespace

// matched_ is an offset into sent_ and must go back with it, or the unsigned subtraction in
// program_sent would wrap. Triggers still waiting stay in the script.
void CallerLine::clear_sent() {
  sent_.clear();
  matched_ = 0;
}

// Without a backend the bytes are dropped. The link is checked when a timed event runs, not when
// it is scheduled.
void CallerLine::typed(const std::string& bytes) {
  if (backend_ && !bytes.empty()) backend_->add(bytes);
}

void CallerLine::type(const std::string& bytes, int64_t at_ms) {
  if (at_ms <= now_ms()) {
    typed(bytes);
    return;
  }
  at_time(at_ms, [this, bytes] { typed(bytes); });
}

void CallerLine::on_text(const std::string& trigger, const std::string& reply) {
  script_.emplace_back(trigger, reply);
}

void CallerLine::set_signal(bool CallerLine::*signal, bool on, int64_t at_ms) {
  // Overdue changes go in first, so that they cannot undo this one later: with a drop due at 100,
  // raising the carrier at 150 must win.
  catch_up();
  if (at_ms <= now_ms()) {
    this->*signal = on;
  } else if (behind_modem_) {
    Unannounced change{at_ms, signal, on};
    auto sooner = [](const Unannounced& a, const Unannounced& b) { return a.at_ms < b.at_ms; };
    // upper_bound places a change after those with the same time, so equal times apply in call
    // order and the last call wins.
    unannounced_.insert(std::upper_bound(unannounced_.begin(), unannounced_.end(), change, sooner), change);
  } else {
    at_time(at_ms, [this, signal, on] { this->*signal = on; });
  }
}

void CallerLine::catch_up() {
  size_t due = 0;
  for (; due < unannounced_.size() && unannounced_[due].at_ms <= now_ms(); ++due)
    this->*unannounced_[due].signal = unannounced_[due].on;
  unannounced_.erase(unannounced_.begin(), unannounced_.begin() + static_cast<std::ptrdiff_t>(due));
}

void CallerLine::set_reading(bool on, int64_t at_ms) {
  if (at_ms <= now_ms()) {
    reading_ = on;
    return;
  }
  at_time(at_ms, [this, on] { reading_ = on; });
}

size_t CallerLine::bytes_waiting() const { return backend_ ? backend_->available() : 0; }

void CallerLine::program_sent(uint8_t byte) {
  catch_up();
  if (!carrier_) return;  // nobody there to hear it
  sent_ += static_cast<char>(byte);
  if (script_.empty()) return;
  const std::string& trigger = script_.front().first;
  size_t n = trigger.size();
  // Only the tail is compared, after each byte, and it must lie wholly past the previous match.
  // For "Name:" as the first output, the fifth byte gives 5 - 0 >= 5 and a match, and matched_
  // becomes 5.
  if (sent_.size() - matched_ >= n && sent_.compare(sent_.size() - n, n, trigger) == 0) {
    matched_ = sent_.size();
    // The reply is copied because the erase destroys the entry it sits in; trigger refers into the
    // same entry and must not be used afterwards.
    std::string reply = script_.front().second;
    script_.erase(script_.begin());
    typed(reply);
  }
}

namespace {

template <class Backend>
CallerLine& attach_behind(int com) {
  // A bad port number gets this spare caller, which has no backend, so what it types goes nowhere.
  static CallerLine unused;
  if (!valid_com(com)) return unused;
  CallerLine& c = g_callers[com - 1];
  // The reset must come before the backend is made, whose constructor sets backend_ and perhaps
  // behind_modem_. References from an earlier attach now see the new caller.
  c = CallerLine();
  attach_com_line(com - 1, std::make_unique<Backend>(&c));
  return c;
}

}  // namespace

CallerLine& attach_caller(int com) { return attach_behind<CallerBackend>(com); }
CallerLine& attach_modem_caller(int com) { return attach_behind<ModemBackend>(com); }

void attach_fd_line(int com, int fd) {
  if (valid_com(com)) attach_com_line(com - 1, fd_line(fd, true));
}

std::string attach_host_line(int com, const std::string& spec) {
  if (!valid_com(com)) return "no such port";
  std::string error;
  std::unique_ptr<Line> line = open_host_line(spec, error);
  // No line and no error is possible, so it is given a text here: "" then means that a line was
  // attached.
  if (!line && error.empty()) error = "no line";
  if (line) attach_com_line(com - 1, std::move(line));
  return error;
}

void wire_com_irq(int com, int irq_line) {
  // The pc:: is needed: the plain name would find this function again and recurse. Ports count
  // from 1 here and from 0 there.
  if (valid_com(com)) pc::wire_com_irq(com - 1, irq_line);
}

void reset_callers() {
  for (CallerLine& c : g_callers) c = CallerLine();
}

}  // namespace testing

}  // namespace pc
