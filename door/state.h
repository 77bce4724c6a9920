// What the door library keeps between its calls besides the session record
// (door/session.h, whose names the game reads): one object, door_state,
// whose defaults are a started program's, so that a fresh DoorState is the
// door of a program that has just started. Each part of the library keeps
// what it must remember in its own members here, named after the file that
// uses them; none keeps a variable of its own.
//
// For door/ only; the game never includes this.
#ifndef QUORBIT_DOOR_STATE_H
#define QUORBIT_DOOR_STATE_H

#include <cstdint>

// The caller's silence within one wait: a minute counts once more than 60
// seconds have passed since the mark, and moves the mark on, so the third
// comes at the earliest 183 seconds after the wait began
// (door/console_io.cpp).
class IdleMinutes {
 public:
  IdleMinutes() = default;
  explicit IdleMinutes(long mark) : mark_(mark) {}
  // A count that starts now.
  static IdleMinutes from_now();
  // True once the minutes allowed are used up. Each counted minute redraws
  // the status line.
  bool used_up();
  // Seconds until the next minute would count.
  long seconds_to_next_minute() const;

 private:
  long mark_ = 0;
  int minutes_ = 0;
};

// Why the door gave up the sysop's hold of a mouse button, until the
// session ends for it.
enum class HoldEnd {
  kNone,
  kNow,  // the carrier is gone, or the sysop pressed F9
  kIdle,
  kTime,
};

struct DoorState {
  // startup.cpp, config.cpp: the program's arguments, kept by OxInitialize
  // before it calls load_config (which takes none).
  int argc = 0;
  char** argv = nullptr;

  // caller_input.cpp: the key read ahead of the door (-1: none), and a
  // byte taken from the line after a sequence that did not belong to it,
  // not yet looked at (-1: none). The ANSI probe went unanswered: its
  // report may still come.
  int key = -1;
  int unread = -1;
  bool report_awaited = false;

  // console_io.cpp. The inactivity count of the key wait under way, null
  // outside one: a hold of a mouse button inside the wait carries it on.
  IdleMinutes* key_wait_idle = nullptr;
  HoldEnd hold_end = HoldEnd::kNone;
  // The timer tick at which each busy wait last looked at the sysop's
  // keys: watch_while_sending, wait_to_send, wait_while_held.
  uint16_t sending_keys_tick = 0;
  uint16_t send_keys_tick = 0;
  uint16_t hold_keys_tick = 0;
  // wait_to_send: the caller's silence, and when the wait for room began.
  IdleMinutes send_idle;
  long send_since = 0;
  // wait_while_held: a hold outside a key wait counts from its start.
  IdleMinutes hold_idle;
};
extern DoorState door_state;

#endif  // QUORBIT_DOOR_STATE_H
