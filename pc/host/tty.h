// The sysop's terminal backend of the virtual PC: the text screen drawn on a
// terminal with ncursesw, the terminal's keys as BIOS key codes, and the
// command shell run on that terminal. For pc/host and the tests of pc/.
#ifndef QUORBIT_PC_HOST_TTY_H
#define QUORBIT_PC_HOST_TTY_H

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace pc {

// The Unicode character that code page 437 shows for a byte (0 shows as a
// blank, 1-31 and 127 as the PC's glyphs).
char32_t cp437_to_unicode(uint8_t byte);
// The byte for a character typed on the terminal: ASCII as it is, other
// characters through code page 437; -1 when code page 437 has none.
int unicode_to_cp437(char32_t ch);
// A character of the Basic Multilingual Plane (every one code page 437
// shows) as UTF-8 in `out`; the number of bytes, 1 to 3.
size_t encode_utf8(char32_t ch, char (&out)[3]);
// The one character that `ch` followed by the combining mark `mark` (none
// when 0) is in Unicode's canonical composition, NFC (utf8proc): e and
// U+0301 are U+00E9, the ANGSTROM SIGN alone is U+00C5; 0 when NFC leaves
// more than one character there.
char32_t composed(char32_t ch, char32_t mark = 0);
// The canonical form (NFC) of one character: the ANGSTROM SIGN is U+00C5.
// Never ASCII for a character that is not: what a caller or a file may
// carry as ASCII is what was typed as ASCII.
char32_t canonical(char32_t ch);
// True for a combining mark: a character that joins the one before it.
bool combining_mark(char32_t ch);
// True for a letter, which marks after it may change.
bool takes_marks(char32_t ch);

// A terminal display on an open terminal descriptor: the sysop's /dev/tty,
// or a pty slave in a test. The display owns fd from then on (it is closed
// even when the display cannot be made). nullptr when the terminal cannot
// be set up (unknown TERM, not a terminal).
Display* create_tty_display(int fd);

// The terminal descriptor of a display made by create_tty_display, or -1
// for any other display (or none).
int tty_display_fd(Display* display);

}  // namespace pc

#endif  // QUORBIT_PC_HOST_TTY_H
