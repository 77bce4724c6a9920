// Console output and input of the door session: every character goes to
// the local emulator and, in a remote session with carrier, to the caller;
// every key comes from the sysop's keyboard, the emulator's own queue or
// the caller's line. The wait for a key is where carrier, inactivity and
// the time limit are watched.
#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "door/state.h"
#include "pc/hardware.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

constexpr int kFormatBufferSize = 1024;
constexpr int kIdleMinutesAllowed = 3;
// ANSI.SYS homes the cursor on a cleared screen, VT100-style terminals
// (xterm, PuTTY, a telnet client on Linux) leave it where it was: the
// explicit home puts the next text at the top on both.
constexpr char kClearAndHome[] = "\033[2J\033[H";

bool caller_reachable() { return remote_session() && OxCommIsCarrier() != 0; }

constexpr char kIdleMessage[] = "\nKeyboard input time has expired!\n";
constexpr char kTimeMessage[] = "\nSorry, your time has expired!\n";
// Once the session is ending, output that cannot go out for this long is
// given up, and with it everything after it: the last screens are not
// worth holding the node for.
constexpr long kEndingPatienceSeconds = 10;

[[noreturn]] void end_session_with(const char* message) {
  if (ending == kSessionLive) ending = kSessionEnding;
  OxSetColor(pc::color::kYellow, pc::color::kBlack);
  OxPrintf("%s", message);
  pc::delay(1000);
  pc::exit(0);
}

long seconds_from(long mark, long now) { return (now < mark ? now + kSecondsPerDay : now) - mark; }

}  // namespace

IdleMinutes IdleMinutes::from_now() { return IdleMinutes(seconds_since_midnight()); }

bool IdleMinutes::used_up() {
  long now = seconds_since_midnight();
  if (seconds_from(mark_, now) > kSecondsPerMinute) {
    display_status_line();
    mark_ = now;
    ++minutes_;
  }
  return minutes_ >= kIdleMinutesAllowed;
}

long IdleMinutes::seconds_to_next_minute() const {
  return kSecondsPerMinute + 1 - seconds_from(mark_, seconds_since_midnight());
}

namespace {

// Tells the machine when the next of the caller's limits falls due: the
// next inactivity minute or the end of the time, a second from now at the
// soonest.
void wake_at_next_limit(const IdleMinutes& idle) {
  long to_limit = OxMinutesLeft * kSecondsPerMinute - seconds_on();
  pc::wake_at(pc::time() + std::max(1L, std::min(idle.seconds_to_next_minute(), to_limit)));
}

// True at the first pass of a busy wait and then once a timer tick: the
// sysop's keys are looked at no more often, so that a key typed for the
// game, which waits meanwhile, is not taken and put back at every pass.
bool keys_due(int first_pass, uint16_t* last_tick) {
  uint16_t tick = pc::peek(pc::kBdaSegment, pc::kBdaTicks);
  bool due = first_pass || tick != *last_tick;
  *last_tick = tick;
  return due;
}

bool key_available() {
  if (UIKeyPressed()) return true;
  if (Terminal->mbhit()) return true;
  return caller_key_waiting();
}

// The emulator looks at the mouse from inside the key wait, and a button
// the sysop holds down there is no activity of the caller's: the hold
// carries the wait's inactivity count on (wait_while_held) instead of
// starting one of its own.
// Waits until a key is there, watching carrier, inactivity and the time
// limit. A key already waiting is taken without any of the time checks.
void wait_for_key(long mark) {
  IdleMinutes idle(mark);
  struct Current {
    explicit Current(IdleMinutes* i) {
      // Key waits never nest: a sysop command inside one reads no keys.
      assert(door_state.key_wait_idle == nullptr);
      door_state.key_wait_idle = i;
    }
    ~Current() { door_state.key_wait_idle = nullptr; }
  } current(&idle);
  while (!key_available()) {
    end_if_carrier_lost();
    Terminal->CheckForMouseHit();
    end_if_hold_given_up();
    // A click has queued its command: the sleep below would keep it from
    // the game until some other event woke the door.
    if (Terminal->mbhit()) return;
    if (idle.used_up()) end_session_with(kIdleMessage);
    if (OxTimeLeft() < 1) end_session_with(kTimeMessage);
    // Nothing changes before the next inactivity minute or the end of the
    // time: the machine need not wake the door any sooner, unless a key,
    // the mouse or a lost carrier comes first.
    wake_at_next_limit(idle);
    timeslice();
  }
}

// The session ends while a character waits: it is not sent, nor is any
// later one that would have to wait; the local screen still shows all.
[[noreturn]] void end_while_sending(const char* message) {
  ending = kOutputGivenUp;
  if (message) end_session_with(message);
  pc::exit(0);
}

}  // namespace

void end_if_carrier_lost() {
  if (remote_session() && OxCommIsCarrier() == 0) pc::exit(0);
}

void watch_while_reading_caller() {
  end_if_carrier_lost();
  if (UIKeyPressed() && sysop_key_while_busy() < 0) end_at_sysops_word();
  // A chat has no time limit: the sysop is there.
  if (chat == 0 && OxTimeLeft() < 1) end_session_with(kTimeMessage);
}

void end_at_sysops_word() {
  ending = kOutputGivenUp;
  OxCommPurgeOutput();
  pc::exit(0);
}

void watch_while_sending() {
  end_if_carrier_lost();
  if (keys_due(0, &door_state.sending_keys_tick) && UIKeyPressed() && sysop_key_while_busy() < 0) end_at_sysops_word();
}

namespace {

// OxPutch's two characters that are more than themselves on one side or
// the other: a line end (CR LF locally, LF CR to the caller) and a form
// feed. Out of line, so that every other character takes the short way.
[[gnu::noinline]] void put_line_end_or_form_feed(unsigned char c) {
  if (c == '\n') {
    Terminal->Putc('\r');
    Terminal->Putc('\n');
  } else {
    Terminal->Putc(c);
  }
  if (!caller_reachable()) return;
  if (c == '\n') {
    OxCommPutch('\n');
    OxCommPutch('\r');
  } else if (OxAnsiColor != 0 && !rip_session()) {
    // ANSI.SYS clears the screen at a form feed; VT100-style terminals
    // ignore it. The sequence clears both kinds. A RIPscrip stream goes
    // as it is: its terminal reads every byte itself.
    OxCommPuts(kClearAndHome);
  } else {
    OxCommPutch(c);
  }
}

// OxPutch on an emulator whose type the caller may know: with the ANSI
// emulator's type known, its short ways are inlined into the loop of
// put_characters. Each character is done on both sides before the next
// one starts, so that the local screen is never ahead of the caller by
// more than the character on its way.
template <class Emulator>
inline void put_one(Emulator& local, unsigned char c) {
  // Both lie below the space: a glyph is past them in one comparison.
  if (c < ' ' && (c == '\n' || c == kKeyFormFeed)) {
    put_line_end_or_form_feed(c);
    return;
  }
  local.Putc(c);
  OxCommPutchIfCarrier(c);
}

}  // namespace

void OxPutch(int ch) { put_one(*Terminal, static_cast<unsigned char>(ch)); }

void OxEcho(int ch) {
  Terminal->NonANSIParsingOff();
  OxPutch(ch);
}

void put_characters(const unsigned char* s, size_t n) {
  // The ANSI emulator's class is final: the type's identity says it all.
  if (typeid(*Terminal) == typeid(OXANSIEMULATORCLASS)) {
    auto& ansi = static_cast<OXANSIEMULATORCLASS&>(*Terminal);
    for (const unsigned char* end = s + n; s != end; ++s) put_one(ansi, *s);
  } else {
    for (const unsigned char* end = s + n; s != end; ++s) put_one(*Terminal, *s);
  }
}

void OxPuts(const char* s) {
  if (!s) return;
  for (; *s; ++s) OxPutch(static_cast<unsigned char>(*s));
}

int OxPrintf(const char* format, ...) {
  if (!format) return 0;
  char buffer[kFormatBufferSize];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n < 0) return n;
  // Longer output is cut to what the buffer holds.
  if (n > kFormatBufferSize - 1) n = kFormatBufferSize - 1;
  put_characters(reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(n));
  return n;
}

void OxSetColor(int fore, int back) {
  if (OxAnsiColor == 0) return;
  char sequence[82];
  ibmtoansi((fore + 16 * back) & 0xFF, sequence);
  for (const char* p = sequence; *p; ++p) Terminal->Putc(static_cast<unsigned char>(*p));
  if (caller_reachable()) OxCommPuts(sequence);
}

int OxGetForeground() { return UIFore; }
int OxGetBackground() { return UIBack; }

void OxClrScr() {
  if (OxAnsiColor != 0)
    OxPrintf("%s", kClearAndHome);
  else
    OxPutch(kKeyFormFeed);
  display_status_line();
}

void OxGotoXY(int col, int row) {
  if (OxAnsiColor != 0) OxPrintf("\033[%d;%dH", row, col);
}

int OxGetch() {
  Terminal->MouseOn();
  for (;;) {
    long mark = seconds_since_midnight();
    display_status_line();
    end_if_carrier_lost();
    wait_for_key(mark);

    if (UIKeyPressed()) {
      int key = sysop_key_check();
      // A sysop command has used the key up; a hot key the emulator took
      // has queued keys of its own. Either way a new cycle begins.
      bool taken = Terminal->CheckForKeyboardHit(static_cast<short>(key)) == -1;
      end_if_hold_given_up();
      if (taken) continue;
      if (key == 0) continue;
      Terminal->MouseOff();
      return key;
    }
    if (Terminal->mbhit()) {
      Terminal->MouseOff();
      return Terminal->getmb();
    }
    if (caller_key_waiting()) {
      Terminal->MouseOff();
      // A byte from the line is never more than a byte, so it can never
      // pass for a local key code of 256 and up.
      return next_caller_key();
    }
  }
}

char* OxGets(char* buf, int size) {
  // Without room for the terminating zero nothing can be stored, but the
  // line is still read up to its end so the keys do not reach the next read.
  bool can_store = buf != nullptr && size > 0;
  int length = 0;
  if (can_store) buf[0] = '\0';
  for (;;) {
    int key = OxGetch();
    if (key == kKeyBackspace || key == kKeyDelete) {
      if (length > 0) {
        buf[--length] = '\0';
        OxPrintf("\b \b");
      }
    } else if (key == kKeyEnter) {
      OxPutch('\n');
      return buf;
    } else if (key < ' ' || key > 255) {
      // Control codes (ESC, an arrow or function key among them: echoed,
      // they would act on both screens) and the sysop's keys without a
      // character.
    } else if (can_store && length < size - 1) {
      assert(length >= 0);
      char c = static_cast<char>(key);
      buf[length++] = c;
      buf[length] = '\0';
      OxEcho(static_cast<unsigned char>(c));
    }
  }
}

int wait_to_send(int first_pass) {
  assert(ending == kSessionLive || ending == kSessionEnding || ending == kOutputGivenUp);
  IdleMinutes& idle = door_state.send_idle;
  long& since = door_state.send_since;
  if (ending == kOutputGivenUp) return 0;
  bool look_at_keys = keys_due(first_pass, &door_state.send_keys_tick);
  if (first_pass) {
    idle = IdleMinutes::from_now();
    since = seconds_since_midnight();
  }
  int command = look_at_keys ? sysop_key_while_busy() : 0;
  if (ending != kSessionLive) {
    if (command < 0) {
      ending = kOutputGivenUp;
      OxCommPurgeOutput();
      return 0;
    }
    long waited = seconds_from(since, seconds_since_midnight());
    if (waited > kEndingPatienceSeconds) {
      ending = kOutputGivenUp;
      return 0;
    }
    // The wait for room sleeps until the line takes more or this comes.
    pc::wake_at(pc::time() + kEndingPatienceSeconds + 1 - waited);
    return 1;
  }
  if (command < 0) end_at_sysops_word();
  if (command > 0) idle = IdleMinutes::from_now();
  if (idle.used_up()) end_while_sending(kIdleMessage);
  if (OxTimeLeft() < 1) end_while_sending(kTimeMessage);
  // No time slice here: the port gives up the processor itself, until the
  // line has room or, at the longest, until what is watched here falls due
  // (the wait for a key has the same deadline); a key the sysop types
  // meanwhile is looked at within a tick.
  wake_at_next_limit(idle);
  return 1;
}

int wait_while_held(int first_pass) {
  // A hold outside a key wait (a hot key the sysop pressed) counts from
  // its start: the key was activity.
  IdleMinutes& own = door_state.hold_idle;
  bool look_at_keys = keys_due(first_pass, &door_state.hold_keys_tick);
  if (first_pass) own = IdleMinutes::from_now();
  IdleMinutes& idle = door_state.key_wait_idle ? *door_state.key_wait_idle : own;
  HoldEnd end = HoldEnd::kNone;
  if (remote_session() && OxCommIsCarrier() == 0) {
    end = HoldEnd::kNow;
  } else {
    int command = look_at_keys ? sysop_key_while_busy() : 0;
    if (command < 0) {
      end = HoldEnd::kNow;
    } else if (chat == 0) {  // a chat has no limits: the sysop is there
      if (command > 0) idle = IdleMinutes::from_now();
      if (idle.used_up())
        end = HoldEnd::kIdle;
      else if (OxTimeLeft() < 1)
        end = HoldEnd::kTime;
    }
  }
  if (end == HoldEnd::kNone) return 1;
  door_state.hold_end = end;
  return 0;
}

void end_if_hold_given_up() {
  HoldEnd end = door_state.hold_end;
  door_state.hold_end = HoldEnd::kNone;
  switch (end) {
    case HoldEnd::kNone:
      return;
    case HoldEnd::kNow:
      pc::exit(0);
    case HoldEnd::kIdle:
      end_session_with(kIdleMessage);
    case HoldEnd::kTime:
      end_session_with(kTimeMessage);
  }
}

int OxKeyPressed() {
  if (UIKeyPressed() || Terminal->mbhit()) return 1;
  return caller_key_waiting() ? 1 : 0;
}

void OxBeepRemote() {
  if (caller_reachable()) OxCommPutch(7);
}

void OxDisplayRIPString(const char* s) {
  Terminal->NonANSIParsingOn();
  OxPuts(s);
}
