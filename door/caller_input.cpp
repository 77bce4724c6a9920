// The caller's keys as the door reads them. A terminal sends a key that has
// no character (an arrow, a function key) as an escape sequence in one
// write; every prompt reads it as one key, ESC, with none of its bytes
// left over, since a leftover O, Q or R would otherwise act as the letter
// it is (F2 of an xterm is ESC O Q). The terminal's answer to the door's
// cursor-position probe (ESC [ row ; col R) comes the same way, possibly
// long after the probe stopped listening: the one answer the door still
// waits for is taken out whole. Any other report-shaped sequence (xterm's
// Shift+F3 is ESC [ 1 ; 2 R) is a key like the rest.
#include <algorithm>
#include <cassert>

#include "door/door.h"
#include "door/state.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

// A terminal sends a sequence in one go; a byte that has not come this
// long after the one before it belongs to something the caller typed.
constexpr double kSequenceGapSeconds = 0.25;
// However the bytes drip, a sequence ends this long after its ESC: the
// longest one below takes 1.1 s at 300 bps.
constexpr double kSequenceSeconds = 2.0;
// Longer sequences are cut here; what follows arrives as ordinary keys.
constexpr int kMostSequence = 32;

bool is_parameter_or_intermediate(int b) { return b >= 0x20 && b <= 0x3F; }
bool is_final(int b) { return b >= 0x40 && b <= 0x7E; }

// The bytes of one escape sequence as they come, within the gap after each
// and the time of the whole.
class Sequence {
 public:
  Sequence() : start_(pc::clock()) { bytes_[length_++] = kKeyEsc; }

  // The next byte from the line, or -1 once none has come within the
  // gap, the sequence's time is up or it is as long as one may be.
  int next() {
    if (length_ == kMostSequence) return -1;
    double left = kSequenceSeconds - static_cast<double>(pc::clock() - start_) / pc::CLK_TCK;
    if (left <= 0) return -1;
    return wait_caller_byte(std::min(kSequenceGapSeconds, left));
  }
  void take(int b) {
    assert(length_ < kMostSequence);
    bytes_[length_++] = static_cast<unsigned char>(b);
  }
  // ESC [ followed by digits and semicolons only, ending in R.
  bool is_position_report() const {
    if (length_ < 3 || bytes_[1] != '[' || bytes_[length_ - 1] != 'R') return false;
    for (int i = 2; i < length_ - 1; ++i)
      if (!(bytes_[i] >= '0' && bytes_[i] <= '9') && bytes_[i] != ';') return false;
    return true;
  }

 private:
  long start_;
  unsigned char bytes_[kMostSequence];
  int length_ = 0;
};

// Parameters and intermediates up to the final byte, which ends the
// sequence, from b (the next byte, already read) on; the byte returned (or
// -1) came after them without belonging.
int read_to_final(Sequence& seq, int b) {
  for (; b >= 0; b = seq.next()) {
    if (!is_parameter_or_intermediate(b) && !is_final(b)) return b;
    seq.take(b);
    // rxvt ends its shifted editing keys in $ (Shift+Home is ESC [ 7 $).
    if (is_final(b) || b == '$') return -1;
  }
  return -1;
}

// The ESC has been read: reads the rest of its sequence, CSI (ESC [ ...)
// or SS3 (ESC O ...), into seq. An ESC followed by anything else, or by
// nothing for a while, stands alone. Returns the byte after the sequence
// that is no part of it, or -1.
int read_sequence_after_escape(Sequence& seq) {
  int b = seq.next();
  // Alt with a key that sends a sequence (rxvt, PuTTY) puts an ESC first.
  if (b == kKeyEsc) {
    seq.take(b);
    b = seq.next();
  }
  if (b == '[') {
    seq.take(b);
    b = seq.next();
    if (b != '[') return read_to_final(seq, b);
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    seq.take(b);
    b = seq.next();
    if (!is_final(b)) return b;
    seq.take(b);
    return -1;
  }
  if (b == 'O') {
    seq.take(b);
    return read_to_final(seq, seq.next());
  }
  return b;
}

}  // namespace

bool caller_key_waiting() {
  if (!remote_session()) return false;
  while (door_state.key < 0) {
    int b = door_state.unread;
    door_state.unread = -1;
    if (b < 0) {
      if (!OxCommKeyPressed()) return false;
      b = OxCommGetch();
      if (b < 0) return false;
    }
    if (b != kKeyEsc) {
      door_state.key = b;
      break;
    }
    Sequence seq;
    door_state.unread = read_sequence_after_escape(seq);
    // At most one report is taken out, so this goes round once more at
    // most: keys behind any number of reports are read at once.
    if (door_state.report_awaited && seq.is_position_report()) {
      door_state.report_awaited = false;
      continue;
    }
    door_state.key = kKeyEsc;
  }
  return true;
}

int next_caller_key() {
  if (!caller_key_waiting()) return -1;
  int key = door_state.key;
  door_state.key = -1;
  return key;
}

void forget_caller_keys() { door_state.key = door_state.unread = -1; }

void await_position_report(bool awaited) { door_state.report_awaited = awaited; }
