// A ",auto" line against a terminal the input plays: it types keys and
// broken reports, answers the line's cursor questions with any positions,
// early or late, split across reads at any byte, while the door writes,
// floods, reads and sleeps on the virtual clock. Whatever comes:
//  - the probe keeps to its deadlines: each at most a second ahead, two at
//    most, and a look past the last one has decided;
//  - nothing reaches the door and nothing of its output leaves until the
//    decision, and the held output never passes four times its limit;
//  - afterwards the wire ends with all the door sent, in order, exactly as
//    a ",utf8" line or a plain one sends it, behind a short probe;
//  - and when no key the caller typed looks like a cursor report, the
//    terminal's answers read in time decide the character set (UTF-8 when
//    the measure's two are a column apart on one row), none of them
//    reaches the door, and everything else typed does, in order, as the
//    decided line reads it.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/line.h"
#include "pc/machine.h"
#include "pc/testing.h"
#include "tests/pc_host/fuzz_host_line.h"

namespace {

constexpr int64_t kStepMs = 1000;        // each step of the probe waits this long at most
constexpr size_t kMostHeld = 4 * 4096;   // the door's output held at most while it waits
constexpr size_t kMostProbe = 64;        // the probe's own bytes on the wire, with the wipe
constexpr size_t kMostTyped = 3000;      // below what a line keeps, so every look reads all
constexpr size_t kMostDoorOutput = 40000;
constexpr int64_t kMarkWaitMs = 30;      // a letter's wait for its combining marks

// Says which invariant broke, for the fuzzer's report.
void check_at(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "invariant at line %d broken\n", line);
  std::abort();
}
#define CHECK(ok) check_at((ok), __LINE__)

struct Socket {
  int door = -1, caller = -1;
  Socket() {
    int fds[2];
    CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    door = fds[0];
    caller = fds[1];
  }
  ~Socket() {
    ::close(door);
    ::close(caller);
  }
  std::unique_ptr<pc::Line> open(const char* option) {
    std::string error;
    std::unique_ptr<pc::Line> line = pc::open_host_line("fd:" + std::to_string(door) + option, error);
    CHECK(line != nullptr);
    return line;
  }
  void write(const std::string& bytes) {
    if (!bytes.empty()) CHECK(::send(caller, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  }
  void read_into(std::string& wire) {
    char buf[16384];
    ssize_t n;
    while ((n = ::recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0) wire.append(buf, static_cast<size_t>(n));
  }
};

// Everything the line holds for the door, and what the host still has.
void take_all(pc::Line& line, std::string& got) {
  for (int round = 0; round < 8; ++round) {
    line.look();
    if (line.available() == 0) break;
    while (line.available() > 0) got += static_cast<char>(line.take());
  }
}

void push_all(pc::Line& line, Socket& socket, std::string& wire) {
  for (int round = 0; round < 64 && (round == 0 || line.output_pending() > 0); ++round) {
    line.push();
    socket.read_into(wire);
  }
}

// How a line of the given option sends the door's bytes and reads the
// caller's: the reference the ",auto" line must match once it has decided.
std::string sent_by(const char* option, const std::string& door) {
  Socket socket;
  std::unique_ptr<pc::Line> line = socket.open(option);
  std::string wire;
  for (size_t i = 0; i < door.size(); ++i) {
    line->send(static_cast<uint8_t>(door[i]));
    if (i % 1024 == 1023) push_all(*line, socket, wire);
  }
  push_all(*line, socket, wire);
  return wire;
}

std::string read_by(const char* option, const std::string& typed) {
  Socket socket;
  std::unique_ptr<pc::Line> line = socket.open(option);
  socket.write(typed);
  std::string got;
  take_all(*line, got);
  // And a last letter once it has waited for combining marks.
  pc::advance_clock(kMarkWaitMs);
  take_all(*line, got);
  return got;
}

// What the line itself sends while it finds out: its questions, the
// measure, and at the end the wipe and the move back.
bool probe_only(const std::string& wire) {
  return wire.compare(0, 4, "\033[6n") == 0 && wire.size() <= kMostProbe &&
         wire.find_first_not_of("\033[6n;H0123456789\r\b \xC3\xA9") == std::string::npos;
}

struct Position {
  int row = 0, column = 0;
};

// Anything of the shape ESC [ digits ; digits R, however long.
size_t report_shapes(const std::string& s) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\033' || s[i + 1] != '[') continue;
    size_t j = i + 2;
    bool ok = true;
    for (char end : {';', 'R'}) {
      size_t digits = 0;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
      ok = ok && digits > 0 && j < s.size() && s[j] == end;
      if (!ok) break;
      ++j;
    }
    count += ok;
  }
  return count;
}

class Run {
 public:
  Run(const uint8_t* data, size_t size) : data_(data), size_(size) {
    line_ = socket_.open(",auto");
    deadline_ = pc::now_ms() + kStepMs;
  }

  void play() {
    while (at_ < size_ && !flushed_) {
      switch (next() % 13) {
        case 0: type(); break;
        case 1: answer(); break;
        case 2: deliver(next() % 32 + 1); break;
        case 3: advancing([this] { line_->look(); }, true); break;
        case 4: door_sends(next() % 16 + 1); break;
        case 5: door_floods(); break;
        case 6: pc::advance_clock(next() * 8); break;
        case 7: advancing([this] { line_->push(); }, false); break;
        case 8: advancing([this] { line_->can_send(); }, false); break;
        case 9: door_takes(next() % 64 + 1); break;
        case 10:
          // The door ends: its output goes, the line is done, and the door
          // has what was read by then.
          advancing([this] { line_->flush(); }, false);
          flushed_ = true;
          break;
        case 11: advancing([this] { line_->wait_send(); }, true); break;
        case 12:
          // The caller hangs up: what the door sends from then on is lost.
          if (!hung_) CHECK(::shutdown(socket_.caller, SHUT_WR) == 0);
          hung_ = true;
          break;
      }
      socket_.read_into(wire_);
    }
    if (!flushed_) {
      // The terminal says the rest, and the door waits out the probe.
      deliver(queue_.size());
      for (int i = 0; i < 3; ++i) {
        pc::advance_clock(kStepMs);
        advancing([this] { line_->look(); }, true);
      }
      CHECK(decided());
      take_all(*line_, door_got_);
      push_all(*line_, socket_, wire_);
    }
    CHECK(decided());
    door_takes(SIZE_MAX);
    judge();
  }

 private:
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  // Once decided, the line may still ask to be looked at soon, for a
  // letter's combining marks: decided stays decided.
  bool decided() {
    decided_ = decided_ || line_->look_within_ms() < 0;
    return decided_;
  }

  // Runs what makes the line move on, and holds it to its deadlines.
  template <typename F>
  void advancing(F f, bool reads) {
    bool was_deciding = decided() == false;
    int64_t now = pc::now_ms();
    if (was_deciding && reads) {
      for (Answer& a : answers_)
        if (a.end <= delivered_) a.read_in_time = true;
    }
    f();
    socket_.read_into(wire_);
    if (!was_deciding) return;
    bool past = now >= deadline_;
    if (decided()) return;
    still_deciding();
    int64_t deadline = now + line_->look_within_ms();
    CHECK(deadline <= now + kStepMs);
    if (deadline != deadline_) {
      // The measure's step: the second and last.
      CHECK(!measured_);
      measured_ = true;
      deadline_ = deadline;
    } else {
      CHECK(!past);
    }
  }

  void type() {
    size_t n = next() % 16 + 1;
    for (size_t i = 0; i < n && queue_.size() < kMostTyped; ++i) queue_ += static_cast<char>(next());
  }

  // The line asks once, then twice more for the measure once it has read
  // the first answer; the terminal answers only what it was asked.
  void answer() {
    uint8_t a = next(), b = next();
    size_t asked = !answers_.empty() && answers_[0].read_in_time ? 3 : 1;
    if (answers_.size() >= asked || queue_.size() + 16 > kMostTyped) return;
    Position p;
    if (answers_.empty()) {
      p.row = a == 255 ? 9999 : a;
      p.column = b == 255 ? 9999 : b;
    } else {
      const Position& last = answers_.back().at;
      p.row = std::clamp(last.row + a % 3 - 1, 0, 9999);
      p.column = std::clamp(last.column + b % 5 - 2, 0, 9999);
    }
    queue_ += "\033[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "R";
    answers_.push_back({p, stream_.size() + queue_.size(), false});
  }

  void deliver(size_t n) {
    if (hung_) return;
    n = std::min(n, queue_.size());
    socket_.write(queue_.substr(0, n));
    stream_ += queue_.substr(0, n);
    queue_.erase(0, n);
    delivered_ = stream_.size();
  }

  void door_sends(size_t n) {
    for (size_t i = 0; i < n && door_sent_.size() < kMostDoorOutput; ++i) send(next());
  }
  void door_floods() {
    uint8_t b = next();
    for (int i = 0; i < 2048 && door_sent_.size() < kMostDoorOutput; ++i) send(b);
  }
  void send(uint8_t b) {
    bool was_deciding = !decided();
    line_->send(b);
    door_sent_ += static_cast<char>(b);
    if (was_deciding && !decided()) still_deciding();
  }

  // Until it decides, the line keeps the caller's keys and the door's
  // output, within bounds.
  void still_deciding() {
    CHECK(line_->available() == 0);
    CHECK(line_->output_pending() <= kMostHeld + kMostProbe);
    socket_.read_into(wire_);
    CHECK(probe_only(wire_));
  }

  void door_takes(size_t n) {
    if (!decided()) CHECK(line_->available() == 0);
    while (n-- > 0 && line_->available() > 0) door_got_ += static_cast<char>(line_->take());
  }

  void judge() {
    if (hung_) return;
    std::string as_utf8 = sent_by(",utf8", door_sent_);
    // An answer still in the queue when the door ended is in no stream: a
    // key of report shape typed before it must not be taken for it.
    size_t answers_sent = 0;
    for (const Answer& a : answers_) answers_sent += a.end <= stream_.size();
    bool clear = report_shapes(stream_) == answers_sent;
    bool utf8 = false;
    if (clear) {
      std::vector<Position> read;
      std::string typed;
      size_t from = 0;
      for (const Answer& a : answers_) {
        if (!a.read_in_time) continue;
        read.push_back(a.at);
        size_t length = 4 + std::to_string(a.at.row).size() + std::to_string(a.at.column).size();
        typed += stream_.substr(from, a.end - length - from);
        from = a.end;
      }
      typed += stream_.substr(from);
      utf8 = read.size() == 3 && read[1].row == read[2].row && read[2].column == read[1].column + 1;
      std::string read_so = utf8 ? read_by(",utf8", typed) : typed;
      CHECK(flushed_ ? read_so.compare(0, door_got_.size(), door_got_) == 0 : door_got_ == read_so);
    }
    // Unless the caller's own keys may have answered, the answers say
    // which of the two the wire must end with.
    if (clear)
      CHECK(sent_behind_probe(utf8 ? as_utf8 : door_sent_));
    else
      CHECK(sent_behind_probe(as_utf8) || sent_behind_probe(door_sent_));
  }

  // The wire is the probe (its questions, the measure, the wipe and the
  // move back), then `sent`.
  bool sent_behind_probe(const std::string& sent) const {
    if (wire_.size() < sent.size() || wire_.compare(wire_.size() - sent.size(), sent.size(), sent) != 0) return false;
    return probe_only(wire_.substr(0, wire_.size() - sent.size()));
  }

  struct Answer {
    Position at;
    size_t end;  // where it ends in the caller's stream
    bool read_in_time;
  };

  const uint8_t* data_;
  size_t size_, at_ = 0;
  Socket socket_;
  std::unique_ptr<pc::Line> line_;
  std::string queue_;   // typed and answered, not yet sent
  std::string stream_;  // everything the caller sent, in order
  size_t delivered_ = 0;
  std::vector<Answer> answers_;
  std::string door_sent_, door_got_, wire_;
  int64_t deadline_ = 0;
  bool measured_ = false;
  bool decided_ = false;
  bool flushed_ = false;
  bool hung_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  keep_fuzzers_alarm();
  pc::testing::reset_machine();
  Run(data, size).play();
  return 0;
}
