// Terminals given back however the program ends. The backends that change
// a descriptor (the sysop's terminal, a line on a tty, a socket made
// non-blocking) note it as they found it; a signal that ends the program
// puts every one back before the program dies of it. SIGHUP, the hang-up
// of a terminal, is only noted: the lines decide what it means.
#ifndef QUORBIT_PC_HOST_SIGNALS_H
#define QUORBIT_PC_HOST_SIGNALS_H

#include <termios.h>

namespace pc {

// Catches, once, at boot, every signal whose default action ends the
// process (SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGALRM,
// SIGILL, SIGFPE, SIGXCPU, the real-time ones...), and SIGHUP. SIGUSR1,
// SIGUSR2 and SIGXFSZ change nothing (a snapshot may take SIGUSR1 later):
// a write past the file size limit fails with EFBIG instead. A signal the
// program was started with ignored stays ignored; a handler that was
// there before (a sanitizer's) runs after the terminals are back.
void catch_ending_signals();

// Notes a descriptor as it was found: its file status flags (or -1), its
// terminal settings (or nullptr) and bytes that put its screen back
// (leave the alternate screen, show the cursor; nullptr for none). Returns
// the note, to forget once the descriptor has been given back the ordinary
// way; -1 when every note is taken.
int note_found(int fd, int flags, const struct termios* settings, const char* farewell);
void forget_found(int note);

// True once a SIGHUP has come.
bool hangup_signalled();

// A signal that only leaves a note (SIGHUP, SIGUSR1's snapshot) must also
// end the machine's idle wait, which may sleep until a deadline a minute
// away, and the signal may land just before the wait begins or on another
// thread (SDL has some). Its handler calls wake_idle_from_signal(), safe in
// a signal handler, which writes a byte into a pipe whose read end the
// wait watches; drain_signal_wake() empties it once the wait has woken.
void prepare_signal_wake();  // makes the pipe, once; before any handler may use it
void wake_idle_from_signal();
int signal_wake_fd();  // the pipe's read end, -1 when it could not be made
void drain_signal_wake();

}  // namespace pc

#endif  // QUORBIT_PC_HOST_SIGNALS_H
