// Terminal probes: ask the caller's terminal what it understands and
// swallow its whole answer, so that none of it reaches the game as keys.
#include <algorithm>
#include <cmath>

#include "door/door.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

// A terminal's answer is a dozen bytes or so. A line that keeps sending
// must not hold the door in a probe for ever: after this many bytes, or
// this long after its first byte however slowly they come, the rest is
// left for the game to read.
constexpr int kMostAnswerBytes = 256;
constexpr double kMostAnswerSeconds = 2.0;

int first_answer_seconds() { return OxBaudRate >= 2400 ? 3 : 6; }

void drain_receive_side() {
  forget_caller_keys();
  while (OxCommIsCarrier() && OxCommKeyPressed()) OxCommGetch();
}

void send_query(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) OxCommPutch(static_cast<unsigned char>(bytes[i]));
}

// Sends the query; true when the answer begins with the expected byte, in
// which case the rest of the answer is thrown away.
bool ask(const char* query, int length, int expected) {
  drain_receive_side();
  send_query(query, length);
  if (wait_remote_char(first_answer_seconds()) != expected) return false;
  const long start = pc::clock();
  for (int swallowed = 1; swallowed < kMostAnswerBytes; ++swallowed) {
    double left = kMostAnswerSeconds - static_cast<double>(pc::clock() - start) / pc::CLK_TCK;
    if (left <= 0 || wait_caller_byte(std::min(1.0, left)) < 0) break;
  }
  return true;
}

}  // namespace

int wait_remote_char(int seconds) { return wait_caller_byte(seconds); }

int wait_caller_byte(double seconds) {
  if (!remote_session()) return -1;
  const long start = pc::clock();
  // The first clock() the time is up at (the test below decides, though).
  const long due = start + static_cast<long>(std::ceil(seconds * pc::CLK_TCK));
  for (;;) {
    watch_while_reading_caller();
    if (OxCommKeyPressed()) {
      // None after all (a FOSSIL driver whose carrier went meanwhile): the
      // watch above ends the session at the next pass.
      if (int b = OxCommGetch(); b >= 0) return b;
    }
    long now = pc::clock();
    if ((now - start) / pc::CLK_TCK >= seconds) return -1;
    // Asleep until the line or the sysop's keyboard brings something or
    // the time is up: a wait of seconds wakes for what happens, not a
    // thousand times a second.
    pc::wait_for_arrival(std::max(due, now + 1));
  }
}

int OxDetectANSI() {
  if (!remote_session()) return 1;
  static const char kQuery[] = "\033[6n\b \b\b \b\b \b\b \b";
  static_assert(sizeof kQuery - 1 == 16);
  bool answered = ask(kQuery, sizeof kQuery - 1, 27);
  // A terminal on a slow way may answer after the wait: that answer is
  // then no key.
  await_position_report(!answered);
  return answered ? 1 : 0;
}

int OxDetectRIPScrip() {
  OxRIPScrip = 0;
  if (!remote_session()) return 0;
  static const char kQuery[] = "\033[!\b \b\b \b\b \b";
  static_assert(sizeof kQuery - 1 == 12);
  if (!ask(kQuery, sizeof kQuery - 1, 'R')) return 0;
  OxRIPScrip = 1;
  return 1;
}
