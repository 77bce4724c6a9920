// quoredit's command-line tools, for building and checking category files
// without the dialogue. Each returns the program's exit status.
#ifndef QUORBIT_EDITOR_TOOLS_H
#define QUORBIT_EDITOR_TOOLS_H

#include <cstdio>

// Writes the records of a question file as text to out. Status 1 when the
// file cannot be read or holds something the text cannot carry exactly
// (each named on err); the text is written all the same.
int export_questions(const char* datfile, FILE* out, FILE* err);

// Builds a question file from a text. An existing file is replaced only
// with force. Any fault in the text is named on err (with its line), and
// then no file is written; status 1.
int import_questions(const char* textfile, const char* datfile, bool force, FILE* err);

// Reports on out what would hurt the game in a question file: a length that
// is not a multiple of the record size, fewer records than the game's
// second draw reaches, questions asked twice (letter case ignored, as the
// game compares), empty questions or answers, fields without their zero.
// Status 0 when none is found, 1 otherwise.
int check_questions(const char* datfile, FILE* out);

// The command line: no arguments runs the dialogue; otherwise one of
// --export FILE.DAT, --import [--force] TEXT FILE.DAT, --check FILE.DAT.
// Returns -1 for "run the dialogue", else the exit status.
int run_tool(int argc, const char* const* argv, FILE* out, FILE* err);

#endif  // QUORBIT_EDITOR_TOOLS_H
