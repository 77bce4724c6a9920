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
// the line (a trailing CR dropped), at most 80 bytes.
#ifndef QUORBIT_EDITOR_QUESTION_TEXT_H
#define QUORBIT_EDITOR_QUESTION_TEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "common/questions.h"

// Parses a whole text. On success fills records (bytes after each field's
// zero are zero) and returns true; otherwise leaves records empty and
// error holds "line N: what is wrong".
bool parse_question_text(std::string_view text, std::vector<questions_struct>& records,
                         std::string& error);

// The text of the records, in order. Fields that the text cannot carry
// exactly (no terminating zero, a line break, a trailing CR, a number that
// is not 1 to 4 digits) are still written as far as they go; each is named
// in problems ("record N: ...").
std::string format_question_text(const std::vector<questions_struct>& records,
                                 std::vector<std::string>& problems);

#endif  // QUORBIT_EDITOR_QUESTION_TEXT_H
