// The caller's keys as the door reads them. A terminal sends a key that has
// no character (an arrow, a function key) as an escape sequence, and
// answers the door's cursor-position probe with one (ESC [ row ; col R),
// possibly long after the probe stopped listening. Such a report was never
// typed: it is taken out whole wherever the door reads the caller, or its
// final R would roll the die. Other sequences reach the door byte by byte
// as before, marked so that line entry can drop them whole.
#include "door/door.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

// A terminal sends a sequence in one go; a byte that has not come this
// long after the one before it belongs to something the caller typed.
constexpr double kSequenceGapSeconds = 0.25;
// Longer sequences are cut here; what follows arrives as ordinary keys.
constexpr int kMostSequence = 32;
// Reports taken out in one look, so that a terminal flooding the line with
// them cannot hold the door's wait away from its time checks.
constexpr int kMostReportsAtOnce = 16;

struct AheadKey {
  unsigned char byte;
  bool sequence_rest;  // follows an ESC in the same escape sequence
};

// Bytes taken from the line to see where a sequence ends, in line order.
AheadKey g_ahead[kMostSequence + 1];
int g_ahead_count = 0;
int g_ahead_first = 0;

void keep(unsigned char byte, bool sequence_rest) {
  g_ahead[g_ahead_count++] = AheadKey{byte, sequence_rest};
}

bool is_parameter_or_intermediate(int b) { return b >= 0x20 && b <= 0x3F; }
bool is_final(int b) { return b >= 0x40 && b <= 0x7E; }

// ESC [ followed by digits and semicolons only, ending in R.
bool is_position_report(const unsigned char* seq, int length) {
  if (length < 3 || seq[1] != '[' || seq[length - 1] != 'R') return false;
  for (int i = 2; i < length - 1; ++i)
    if (!(seq[i] >= '0' && seq[i] <= '9') && seq[i] != ';') return false;
  return true;
}

// The ESC has been read: reads the rest of its sequence, CSI (ESC [
// parameters final) or SS3 (ESC O x); an ESC followed by anything else, or
// by nothing for a while, stands alone. A report is dropped; anything else
// is kept for the door to read.
void read_sequence_after_escape() {
  unsigned char seq[kMostSequence];
  int length = 0;
  seq[length++] = kKeyEsc;
  int stray = -1;  // a byte that ended the sequence without belonging to it
  int b = wait_caller_byte(kSequenceGapSeconds);
  if (b == '[') {
    seq[length++] = '[';
    while (length < kMostSequence) {
      b = wait_caller_byte(kSequenceGapSeconds);
      if (b < 0) break;
      if (is_final(b)) {
        seq[length++] = static_cast<unsigned char>(b);
        break;
      }
      if (!is_parameter_or_intermediate(b)) {
        stray = b;
        break;
      }
      seq[length++] = static_cast<unsigned char>(b);
    }
  } else if (b == 'O') {
    seq[length++] = 'O';
    b = wait_caller_byte(kSequenceGapSeconds);
    if (b >= 0x20 && b <= 0x7E)
      seq[length++] = static_cast<unsigned char>(b);
    else
      stray = b;
  } else {
    stray = b;
  }
  g_ahead_count = 0;
  g_ahead_first = 0;
  if (!is_position_report(seq, length))
    for (int i = 0; i < length; ++i) keep(seq[i], i > 0);
  if (stray >= 0) keep(static_cast<unsigned char>(stray), false);
}

}  // namespace

bool caller_key_waiting() {
  if (!remote_session()) return false;
  for (int reports = 0; reports < kMostReportsAtOnce; ++reports) {
    if (g_ahead_first < g_ahead_count) return true;
    if (!OxCommKeyPressed()) return false;
    int b = OxCommGetch() & 0xFF;
    if (b != kKeyEsc) {
      g_ahead_count = g_ahead_first = 0;
      keep(static_cast<unsigned char>(b), false);
      return true;
    }
    read_sequence_after_escape();
  }
  return g_ahead_first < g_ahead_count;
}

int next_caller_key() {
  if (!caller_key_waiting()) return -1;
  return g_ahead[g_ahead_first++].byte;
}

bool caller_sequence_continues() {
  return g_ahead_first < g_ahead_count && g_ahead[g_ahead_first].sequence_rest;
}

void forget_caller_keys() { g_ahead_count = g_ahead_first = 0; }
