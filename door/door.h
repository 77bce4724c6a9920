// The door library's public operations (prefix Ox) and the internal ones
// other folders call. Each is defined in the door/ file named after its
// concern.
#ifndef QUORBIT_DOOR_DOOR_H
#define QUORBIT_DOOR_DOOR_H

#include <cstddef>

#include "door/session.h"

// Console I/O on both screens (console_io.cpp).
void OxPutch(int ch);
void OxPuts(const char* s);
// OxPutch of a character somebody typed, shown back: the local RIPscrip
// view draws it as text whatever it is, so that a caller's "!" at the
// start of a line never begins a RIP line on the sysop's screen. The
// caller's line gets it as OxPutch sends it.
void OxEcho(int ch);
// OxPutch for each of the n characters at s, in order.
void put_characters(const unsigned char* s, size_t n);
int OxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OxSetColor(int fore, int back);
int OxGetForeground();
int OxGetBackground();
void OxClrScr();
void OxGotoXY(int col, int row);
int OxGetch();
char* OxGets(char* buf, int size);
int OxKeyPressed();
// Ends the program, as a lost carrier ends a session, when the caller of
// a remote session is gone.
void end_if_carrier_lost();
// While the door waits for bytes from the caller's line (the rest of a
// sequence, the probe's answer): ends the session for a lost carrier, the
// sysop's F9 or the time used up (outside a chat), and lets F6, F7 and
// Home act.
void watch_while_reading_caller();
// The sysop's F9: the session ends now, whatever waits for the line. What
// is on its way to the caller and not yet sent is thrown away, and what the
// end writes goes only as far as the line takes it at once.
[[noreturn]] void end_at_sysops_word();
// Between the lines of a long output that the line takes as fast as it
// comes (a screen file), where no wait looks at them: ends the session for
// a lost carrier or the sysop's F9 (the keys looked at once a tick), and
// lets F6, F7 and Home act.
void watch_while_sending();
// The door's wait handler of the serial driver (OxCommSetWaitHandler):
// while a character waits to go out, the sysop's keys, the time limit and
// the caller's inactivity are watched as in the wait for a key.
int wait_to_send(int first_pass);
// The door's hold handler of the RIPscrip emulator (rip_hold_handler):
// while the sysop holds a mouse button down on a region, the carrier, the
// sysop's keys, the time limit and the inactivity are watched as in the
// wait for a key. It never ends the program inside the emulator: it gives
// the hold up and leaves the end to end_if_hold_given_up.
int wait_while_held(int first_pass);
// Ends the session, as the wait for a key would have, when the last hold
// of a mouse button was given up for it; called where the door has just
// let the emulator look at the mouse or a local key.
void end_if_hold_given_up();
void OxBeepRemote();
void OxDisplayRIPString(const char* s);

// The caller's keys (caller_input.cpp): the line's bytes, each escape
// sequence (an arrow, a function key) one key ESC, the awaited answer to
// the cursor-position probe taken out. True when a key from the caller
// waits (always false in a local session).
bool caller_key_waiting();
// The next key from the caller, 0-255, or -1 when none waits.
int next_caller_key();
// Throws away what has been read ahead of the door.
void forget_caller_keys();
// Whether the answer to the cursor-position probe is still to come, and
// so is no key when it does.
void await_position_report(bool awaited);

// A message for the sysop alone, printf-style (sysop_message.cpp): on the
// local screen as the program's standard output, and as a line with date,
// time and node number in the host's log. The caller never sees it.
void sysop_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A start-up error, as the program has written it to its standard output:
// also one dated line in the sysop's log file (PC_LOG), if there is one.
void log_start_up_error(const char* text);

// Status line, sysop keys, time (status_line.cpp, sysop_keys.cpp).
void display_status_line();
int sysop_key_check();
// The sysop's keys while the door waits for something other than a key
// (output for the line, the release of a mouse button): F6, F7 and Home
// act at once, every other key stays in the buffer for the next read. 1
// when a command acted, -1 for F9 (the caller of this ends the session),
// else 0.
int sysop_key_while_busy();
int OxTimeOn();
int OxTimeLeft();
// The DOS clock's time of day in whole seconds since midnight.
long seconds_since_midnight();
// Seconds since the caller's logon (OxTimeOn counts its minutes).
long seconds_on();

// Sysop chat and the DOS shell that the sysop keys start (chat.cpp,
// shell.cpp).
void chat_session();
void drop_to_dos();

// Start-up, configuration, shutdown (startup.cpp, config.cpp, shutdown.cpp).
void OxInitialize(int argc, char** argv);
void OxHangUp();
// Registered by OxInitialize to run at the program's end; never called
// directly.
void door_shutdown();

// Terminal probes and file display (probes.cpp, file_display.cpp).
int OxDetectANSI();
int OxDetectRIPScrip();
int wait_remote_char(int seconds);
// wait_remote_char for any span of time, a fraction of a second included.
// Both watch the carrier, the sysop's keys and the time limit as the wait
// for a key does.
int wait_caller_byte(double seconds);
void OxDisplayFile(const char* name);
void OxDisplayBreakableFile(const char* name);
void OxDisplayRIPFile(const char* name);

#endif  // QUORBIT_DOOR_DOOR_H
