// Code page 437 on a UTF-8 line (the ",utf8" option of PC_COMn): a caller
// whose terminal expects UTF-8 sees the door's box drawing, shades and
// accented letters as the PC draws them, and what he types reaches the door
// as code page 437.
//
// Only bytes 80h-FFh change. Control codes and ASCII pass as they are, so
// escape sequences (ASCII from ESC to the final byte) reach the terminal
// unchanged, and so do the PC glyphs of bytes 1-31, which on a line are the
// control codes CR, LF, BS, ESC... A RIPscrip command line ("!|" up to its
// line feed) passes untouched as a whole: a RIPscrip terminal reads its
// bytes as they are.
//
// With ",auto" the line first finds out whether the caller's terminal takes
// UTF-8 at all (one node may serve code page 437 terminals and UTF-8 ones
// alike): at connect time it asks where the cursor is, then for the cursor
// position around one multibyte character, written where it cannot reach
// the right margin; it holds the program's bytes until the answers come or
// their time is up, puts the cursor back, and then translates or passes
// bytes as they are.
//
// The translation sits around the line that carries it, telnet included:
// the program's bytes are translated before telnet doubles IAC, and the
// caller's bytes after telnet has taken its commands out.
#include <poll.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
#include "pc/compose.h"
#include "pc/host/line_fd.h"
#include "pc/machine.h"

namespace pc {

namespace {

// ------------------------------------------------- program to caller ----

enum OutState : uint8_t { kText, kBang, kRip, kRipEscape, kOutStates };
enum OutClass : uint8_t { kOutBang, kOutBar, kOutBackslash, kOutLineFeed, kOutReturn, kOutHigh, kOutOther, kOutClasses };

OutClass out_class(uint8_t b) {
  switch (b) {
    case '!': return kOutBang;
    case '|': return kOutBar;
    case '\\': return kOutBackslash;
    case '\n': return kOutLineFeed;
    case '\r': return kOutReturn;
    default: return b >= 0x80 ? kOutHigh : kOutOther;
  }
}

using Emit = void (*)(Line& to, uint8_t b);

void raw(Line& to, uint8_t b) { to.send(b); }

void utf8(Line& to, uint8_t b) {
  char bytes[3];
  size_t n = encode_utf8(cp437_to_unicode(b), bytes);
  for (size_t i = 0; i < n; ++i) to.send(static_cast<uint8_t>(bytes[i]));
}

struct OutStep {
  Emit emit;
  OutState next;
};

// A RIPscrip line starts at "!|" and runs to its line feed; a backslash
// takes the next byte literally, and a backslash before the line end
// (CR LF or LF) carries the line on, as a RIPscrip terminal reads it.
constexpr OutStep kOut[kOutStates][kOutClasses] = {
    // !              |              backslash          LF             CR                 high            other
    /* kText */
    {{raw, kBang}, {raw, kText}, {raw, kText}, {raw, kText}, {raw, kText}, {utf8, kText}, {raw, kText}},
    /* kBang */
    {{raw, kBang}, {raw, kRip}, {raw, kText}, {raw, kText}, {raw, kText}, {utf8, kText}, {raw, kText}},
    /* kRip */
    {{raw, kRip}, {raw, kRip}, {raw, kRipEscape}, {raw, kText}, {raw, kRip}, {raw, kRip}, {raw, kRip}},
    /* kRipEscape */
    {{raw, kRip}, {raw, kRip}, {raw, kRip}, {raw, kRip}, {raw, kRipEscape}, {raw, kRip}, {raw, kRip}},
};

// ------------------------------------------------- caller to program ----

// What code page 437 cannot show, and every malformed sequence, arrives
// as one question mark: the caller sees that a key was taken.
constexpr uint8_t kUnknown = '?';

// A letter may be followed by combining marks that change it (e and
// U+0301 are e acute, which code page 437 has): it waits for them this
// long after it came, unless another character comes first. A mark typed
// or pasted with its letter comes right behind it, in the same read or
// the next, within a few byte times at 1200 bps.
constexpr int64_t kMarkWaitMs = 30;

struct Decoder {
  Utf8Decoder utf8;
  // The letter waiting for its marks, composed with those that came (0
  // for none): one character, however many marks join it.
  char32_t held = 0;
  int64_t held_since_ms = 0;
  // Where an escape sequence the caller's keys send has got to: its
  // letters are never a word's, so they never wait for marks.
  enum class Key : uint8_t { kText, kEscape, kCsi, kSs3 } key = Key::kText;
};

using Out = std::string;

// The byte of one character, as Unicode's canonical composition has it
// (the ANGSTROM SIGN is the letter A with ring above).
char cp437_byte(char32_t ch) {
  int byte = unicode_to_cp437(canonical(ch));
  return static_cast<char>(byte >= 0 ? byte : kUnknown);
}

void release(Decoder& d, Out& out) {
  if (d.held == 0) return;
  out += cp437_byte(d.held);
  d.held = 0;
}

// True for a character inside an escape sequence (ESC [ ... final, ESC O
// final, ESC and one more), which moves on through it.
bool in_key_sequence(Decoder& d, char32_t ch) {
  using Key = Decoder::Key;
  Key was = d.key;
  if (ch == 0x1B) {
    d.key = Key::kEscape;
  } else if (was == Key::kEscape) {
    d.key = ch == '[' ? Key::kCsi : ch == 'O' ? Key::kSs3 : Key::kText;
  } else if (was == Key::kCsi) {
    // Parameters and intermediates up to the final byte.
    if (ch < 0x20 || ch > 0x3F) d.key = Key::kText;
  } else if (was == Key::kSs3) {
    d.key = Key::kText;
  }
  return was != Key::kText || d.key != Key::kText;
}

void unknown(Decoder& d, Out& out) {
  release(d, out);
  out += static_cast<char>(kUnknown);
}

// A whole character from the caller. A mark joins the letter before it
// where the two compose; one with nothing to join is a character code
// page 437 lacks.
void character(Decoder& d, char32_t ch, Out& out) {
  if (in_key_sequence(d, ch)) {
    release(d, out);
    out += cp437_byte(ch);
    return;
  }
  if (ch >= 0x300 && combining_mark(ch)) {
    char32_t joined = d.held ? composed(d.held, ch) : 0;
    if (joined) {
      d.held = joined;
      d.held_since_ms = now_ms();
      return;
    }
    unknown(d, out);
    return;
  }
  release(d, out);
  if (takes_marks(ch)) {
    d.held = ch;
    d.held_since_ms = now_ms();
    return;
  }
  out += cp437_byte(ch);
}

// The held letter goes once its marks have had their time, when nothing
// more has come.
void release_when_due(Decoder& d, Out& out) {
  if (d.held != 0 && now_ms() - d.held_since_ms >= kMarkWaitMs) release(d, out);
}

// A malformed sequence counts as one unknown character; a byte that cut
// one short starts afresh.
void step(Decoder& d, uint8_t b, Out& out) {
  for (;;) {
    Utf8Decoder::Result r = d.utf8.feed(b);
    if (r.kind == Utf8Decoder::Kind::kCharacter) character(d, r.ch, out);
    if (r.kind == Utf8Decoder::Kind::kMalformed) unknown(d, out);
    if (!r.again) return;
  }
}

// ---------------------------------------------------- finding out ------

// The ",auto" probe comes in two steps. First the line asks where the
// cursor is. A terminal that answers then gets the measure: where the
// cursor is, a character that takes one column on a UTF-8 terminal and two
// on a code page 437 one (e acute, C3 A9, shown there as two box pieces),
// and where the cursor is then. The two columns must not reach the right
// margin: there a terminal wraps at once (the second answer on the next
// row, or the screen scrolled), or only at the next character (xterm's and
// PuTTY's pending wrap: the cursor stays on the last column), and two
// columns look like one, or none. Where the cursor has less room, a
// carriage return first puts the measure at column 1; the cursor goes
// back afterwards.
constexpr char kWhere[] = "\033[6n";
constexpr char kMeasureAtColumn1[] = "\r\033[6n\xC3\xA9\033[6n";
constexpr const char* kMeasure = kMeasureAtColumn1 + 1;
// The narrowest terminal the probe expects: a DOS program's text screen is
// 80 columns wide, and so is a BBS caller's terminal.
constexpr int kNarrowest = 80;
// What a terminal that does not answer shows of the first question (all
// but the ESC): wiped when no answer comes. Such a terminal gets no more.
constexpr int kWhereShown = 3;
// How long each step waits for its answers: a terminal that answered the
// first question has as long again for the measure, so that a slow link is
// not taken for code page 437.
constexpr int64_t kAnswerWithinMs = 1000;
// Most bytes a cursor report has: ESC [ row ; column R.
constexpr size_t kMostReport = 16;
// A report of a larger row or column is taken for keys the caller typed.
constexpr int kMostPosition = 9999;
// The program's output waits while the probe runs: up to this much before
// the transmitter reports busy, and never more than four times as much.
constexpr size_t kMostHeld = 4096;

struct Position {
  int row = 0, column = 0;
  bool operator==(const Position& o) const { return row == o.row && column == o.column; }
};

// "ESC [ row ; column R".
bool parse_report(const std::string& text, Position& report) {
  int fields[2] = {0, 0};
  size_t i = 2;  // past ESC [
  for (int f = 0; f < 2; ++f) {
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
      if (fields[f] <= kMostPosition) fields[f] = fields[f] * 10 + (text[i] - '0');
    if (digits == 0 || fields[f] > kMostPosition) return false;
    if (i >= text.size() || text[i] != (f == 0 ? ';' : 'R')) return false;
    ++i;
  }
  if (i != text.size()) return false;
  report.row = fields[0];
  report.column = fields[1];
  return true;
}

// Picks cursor reports out of what the terminal sends; every other byte is
// something the caller typed.
class ReportReader {
 public:
  // True when the byte completes a report, which is then in `report`.
  // Bytes that turn out not to belong to one go to `typed`, in order.
  bool feed(uint8_t b, std::string& typed, Position& report) {
    if (partial_.empty()) {
      if (b == 0x1B)
        partial_ += static_cast<char>(b);
      else
        typed += static_cast<char>(b);
      return false;
    }
    bool fits = partial_.size() == 1 ? b == '[' : (b >= '0' && b <= '9') || b == ';' || b == 'R';
    if (!fits || partial_.size() + 1 > kMostReport) {
      typed += partial_;
      partial_.clear();
      return feed(b, typed, report);
    }
    partial_ += static_cast<char>(b);
    if (b != 'R') return false;
    std::string done;
    done.swap(partial_);
    if (parse_report(done, report)) return true;
    typed += done;
    return false;
  }
  // A report begun and not finished is the caller's after all.
  void give_up(std::string& typed) {
    typed += partial_;
    partial_.clear();
  }

 private:
  std::string partial_;
};

// ------------------------------------------------------------ the line ---

class Utf8Line final : public Line {
 public:
  enum class Mode : uint8_t { kFindOut, kUtf8, kCp437 };

  Utf8Line(std::unique_ptr<Line> inner, Mode mode) : inner_(std::move(inner)), mode_(mode) {
    if (mode_ != Mode::kFindOut) return;
    // At connect time, before the program has sent anything.
    send_now(kWhere);
  }

  void look() override {
    inner_->look();
    advance();
  }
  void push() override {
    advance();
    inner_->push();
  }
  void send_slow(uint8_t byte) override {
    if (mode_ != Mode::kFindOut) {
      emit(byte);
      return;
    }
    held_.push_back(byte);
    // A program that writes on regardless of can_send() ends the probe.
    if (held_.size() >= 4 * kMostHeld) decide();
  }
  bool can_send_slow() override {
    advance();
    if (mode_ == Mode::kFindOut) return held_.size() < kMostHeld;
    return inner_->can_send();
  }
  void wait_send() override {
    if (mode_ != Mode::kFindOut) {
      inner_->wait_send();
      return;
    }
    // The program waits on the held output: what it waits for is the
    // terminal's answer, read as the inner line reads (within its budget).
    short events = 0;
    int fd = inner_->poll_fd(events);
    pollfd p{fd, static_cast<short>(events & ~POLLOUT), 0};
    if (fd >= 0 && ::poll(&p, 1, 2) > 0) inner_->poll_ready(p.revents);
    advance();
  }
  size_t output_pending() override { return held_.size() + inner_->output_pending(); }
  void discard_output() override {
    held_.clear();
    inner_->discard_output();
  }

  bool carrier() override { return inner_->carrier(); }
  bool cts() override { return inner_->cts(); }
  bool dsr() override { return inner_->dsr(); }
  bool ri() override { return inner_->ri(); }
  void set_control(bool dtr, bool rts) override { inner_->set_control(dtr, rts); }
  void set_format(uint16_t divisor, uint8_t lcr) override { inner_->set_format(divisor, lcr); }

  // While finding out, the program's output and the caller's keys are
  // held until the answer comes or its time is up: a sleep that would
  // outlast that time ends then, and a look lets them go.
  int64_t look_within_ms() override {
    int64_t inner = inner_->look_within_ms();
    int64_t deadline;
    if (mode_ == Mode::kFindOut)
      deadline = deadline_ms_;
    else if (decoder_.held != 0 && inner_->available() == 0 && input_room() > 0)
      // Only a letter that a look could let go: behind more input, or
      // with no room for it, it goes when the door has read.
      deadline = decoder_.held_since_ms + kMarkWaitMs;
    else
      return inner;
    int64_t left = std::max<int64_t>(0, deadline - now_ms());
    return inner < 0 ? left : std::min(inner, left);
  }
  int poll_fd(short& events) override { return inner_->poll_fd(events); }
  int output_fd() override { return inner_->output_fd(); }
  void output_ready() override { inner_->output_ready(); }
  void poll_ready(short revents) override {
    inner_->poll_ready(revents);
    advance();
  }
  void flush() override {
    if (mode_ == Mode::kFindOut) decide();
    inner_->flush();
  }

 private:
  // Sends a step of the probe and gives the terminal its time to answer.
  void send_now(const char* text) {
    for (const char* p = text; *p; ++p) inner_->send(static_cast<uint8_t>(*p));
    inner_->push();
    deadline_ms_ = now_ms() + kAnswerWithinMs;
  }

  void advance() {
    if (mode_ == Mode::kFindOut) {
      Position report;
      while (reports_ < kReports && inner_->available() > 0 && typed_.size() < kInputLimit) {
        if (!reader_.feed(inner_->take(), typed_, report)) continue;
        answers_[reports_++] = report;
        if (reports_ == 1) send_now(report.column + 2 <= kNarrowest ? kMeasure : kMeasureAtColumn1);
      }
      if (reports_ == kReports || now_ms() >= deadline_ms_) decide();
    }
    if (mode_ != Mode::kFindOut) pull();
  }

  // The measure's two answers a column apart on one row: the character
  // took one column, so the terminal reads UTF-8. Anything else is code
  // page 437: two columns, an answer missing, or silence. The wipe leaves
  // the cursor where the measure began; when that is not where the
  // caller's cursor was, it goes back there.
  void decide() {
    Mode mode = Mode::kCp437;
    if (reports_ == 0) {
      wipe(kWhereShown);
    } else {
      const Position& where = answers_[0];
      bool back = false;
      if (reports_ == kReports) {
        const Position &before = answers_[1], &after = answers_[2];
        bool one_row = before.row == after.row;
        int moved = one_row ? after.column - before.column : 0;
        if (moved == 1) mode = Mode::kUtf8;
        wipe(std::clamp(moved, 0, 2));
        back = one_row && moved >= 0 && moved <= 2 && before == where;
      } else {
        wipe(2);
      }
      if (!back) move_to(where);
    }
    mode_ = mode;
    for (uint8_t b : held_) emit(b);
    held_.clear();
    held_.shrink_to_fit();
    reader_.give_up(typed_);
    Out out;
    for (char c : typed_) take_in(static_cast<uint8_t>(c), out);
    while (inner_->available() > 0 && input_room() > out.size()) take_in(inner_->take(), out);
    // Keys typed during the probe have waited for it: a letter's marks
    // came with them.
    release(decoder_, out);
    typed_.clear();
    if (!out.empty()) receive(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }

  // Takes the probe's character away: backspace, blank, backspace.
  void wipe(int columns) {
    for (int i = 0; i < columns; ++i)
      for (char c : {'\b', ' ', '\b'}) inner_->send(static_cast<uint8_t>(c));
  }

  void move_to(const Position& p) {
    char cup[32];
    int n = std::snprintf(cup, sizeof cup, "\033[%d;%dH", p.row, p.column);
    assert(n > 0 && static_cast<size_t>(n) < sizeof cup);
    for (int i = 0; i < n; ++i) inner_->send(static_cast<uint8_t>(cup[i]));
  }

  void emit(uint8_t byte) {
    if (mode_ == Mode::kCp437) {
      inner_->send(byte);
      return;
    }
    const OutStep& s = kOut[out_state_][out_class(byte)];
    s.emit(*inner_, byte);
    out_state_ = s.next;
  }

  void take_in(uint8_t byte, Out& out) {
    if (mode_ == Mode::kCp437)
      out += static_cast<char>(byte);
    else
      step(decoder_, byte, out);
  }

  // Takes the inner line's bytes while there is room for them here; the
  // rest waits there, and behind it in the host, as on any line.
  void pull() {
    Out out;
    while (inner_->available() > 0 && input_room() > out.size()) take_in(inner_->take(), out);
    if (inner_->available() == 0 && input_room() > out.size()) release_when_due(decoder_, out);
    if (!out.empty()) receive(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }

  std::unique_ptr<Line> inner_;
  Mode mode_;
  OutState out_state_ = kText;
  Decoder decoder_;
  // While finding out: the program's output held back, the caller's
  // bytes that were no answer, and the answers: where the cursor was, and
  // the measure's two.
  static constexpr int kReports = 3;
  std::vector<uint8_t> held_;
  std::string typed_;
  ReportReader reader_;
  Position answers_[kReports];
  int reports_ = 0;
  int64_t deadline_ms_ = 0;
};

}  // namespace

std::unique_ptr<Line> with_line_options(std::unique_ptr<Line> line, const LineSpec& spec) {
  if (!line) return line;
  switch (spec.encoding) {
    case LineSpec::Encoding::kAuto:
      return std::make_unique<Utf8Line>(std::move(line), Utf8Line::Mode::kFindOut);
    case LineSpec::Encoding::kUtf8:
      return std::make_unique<Utf8Line>(std::move(line), Utf8Line::Mode::kUtf8);
    case LineSpec::Encoding::kCp437:
      break;
  }
  return line;
}

}  // namespace pc
