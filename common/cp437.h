// Code page 437, the PC's character set, and the Unicode characters it
// shows: what the sysop's terminal and window, a UTF-8 caller, quoredit's
// text files and the league's web page show for each byte of a text, and
// which byte a character typed or read there stands for. One table, read
// both ways, for every program and the virtual PC alike.
#ifndef QUORBIT_COMMON_CP437_H
#define QUORBIT_COMMON_CP437_H

#include <cstdint>

// The Unicode character that code page 437 shows for a byte (0 shows as a
// blank, 1-31 and 127 as the PC's glyphs). Always in the Basic
// Multilingual Plane.
char32_t cp437_to_unicode(uint8_t byte);

// The byte for a character typed or read as Unicode: ASCII as it is,
// other characters through the upper half of code page 437 (80h-FFh); -1
// when that has none. The PC's glyphs of bytes 1-31 and 127 are never
// given back: on a line those bytes are control codes, which a character
// must not turn into.
int unicode_to_cp437(char32_t ch);

// The table itself, made at build time by data/tools/cp437.py, by which
// the font tools also pick each byte's glyph. Read it through the two
// functions above.
extern const char16_t kCp437Unicode[256];

#endif  // QUORBIT_COMMON_CP437_H
