// Question files as plain text, for keeping questions in version control
// and building category files from them:
//
//   # Lines that start with '#' are comments; blank lines separate entries.
//   [1]
//   Q: What is the chemical symbol for gold?
//   A: Au
//
// "[N]" gives the record's number (1 to 4 digits, kept as text); an entry
// without one gets its position (1, 2, 3 ...). The text of "Q:" and "A:"
// is everything after the one blank that follows the colon, to the end of
// the line (a trailing CR dropped). The text is UTF-8; each character is
// stored as its code page 437 byte, at most 80 of them.
#ifndef QUORBIT_EDITOR_QUESTION_TEXT_H
#define QUORBIT_EDITOR_QUESTION_TEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "common/questions.h"

// True for a byte that code page 437 shows as a character and that a
// terminal takes as one: not the control codes 0-31 and 127.
inline bool printable_cp437(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

// A text of printable code page 437 bytes from UTF-8. False when the input
// is not UTF-8 or holds a character without a printable byte; why says
// which and where ("column N").
bool cp437_from_utf8(std::string_view utf8, std::string& cp437, std::string& why);
// The UTF-8 form of code page 437 bytes; control bytes are kept as they
// are (they are the same in both).
std::string utf8_from_cp437(std::string_view cp437);

// Parses a whole text. On success fills records (bytes after each field's
// zero are zero) and returns true; otherwise leaves records empty and
// error holds "line N: what is wrong".
bool parse_question_text(std::string_view text, std::vector<questions_struct>& records,
                         std::string& error);

// The text of the records, in order, in UTF-8. Fields that the text cannot
// carry exactly (no terminating zero, a control byte, a number that is not
// 1 to 4 digits) are still written as far as they go; each is named
// in problems ("record N: ...").
std::string format_question_text(const std::vector<questions_struct>& records,
                                 std::vector<std::string>& problems);

#endif  // QUORBIT_EDITOR_QUESTION_TEXT_H
