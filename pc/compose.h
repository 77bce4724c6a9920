// Unicode's canonical composition (NFC) of single characters, for text
// that arrives as a letter and its accents apart (a UTF-8 terminal, a
// text file) and is stored in code page 437, where an accented letter is
// one byte. The machine asks the host's Unicode tables (utf8proc, in
// pc/host/compose.cpp), as a DOS program would ask a country driver.
#ifndef QUORBIT_PC_COMPOSE_H
#define QUORBIT_PC_COMPOSE_H

namespace pc {

// The one character that `ch` followed by the combining mark `mark` (none
// when 0) is in Unicode's canonical composition, NFC: e and U+0301 are
// U+00E9, the ANGSTROM SIGN alone is U+00C5; 0 when NFC leaves more than
// one character there.
char32_t composed(char32_t ch, char32_t mark = 0);
// The canonical form (NFC) of one character: the ANGSTROM SIGN is U+00C5.
// Never ASCII for a character that is not: what a caller or a file may
// carry as ASCII is what was typed as ASCII.
char32_t canonical(char32_t ch);
// True for a combining mark: a character that joins the one before it.
bool combining_mark(char32_t ch);
// True for a letter, which marks after it may change.
bool takes_marks(char32_t ch);

}  // namespace pc

#endif  // QUORBIT_PC_COMPOSE_H
