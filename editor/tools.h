// quoredit's command-line tools, for building and checking category files
// without the dialogue. Each returns the program's exit status.
#ifndef QUORBIT_EDITOR_TOOLS_H
#define QUORBIT_EDITOR_TOOLS_H

#include <cstdint>
#include <cstdio>

// Writes the records of a question file as text to out. Status 1 when the
// file cannot be read or holds something the text cannot carry exactly
// (each named on err); the text is written all the same.
int export_questions(const char* datfile, FILE* out, FILE* err);

// Builds a question file from a text. An existing file is replaced only
// with force, and in one step: a game reading it meanwhile sees the old
// records or the new ones, and a failure leaves the old file. Any fault
// in the text is named on err (with its line), and then no file is
// written; status 1.
int import_questions(const char* textfile, const char* datfile, bool force, FILE* err);

// Reports on out, one line each, what would hurt the game in a question
// file: as errors what breaks play (a length that is not a multiple of the
// record size, fewer records than a first draw reaches, empty texts,
// fields without their zero, bytes that are not printable code page 437);
// as warnings what is wasted or odd (records the draw never reaches,
// questions asked twice, a file shorter than a second draw reaches, blanks
// at either end of an answer, which the game ignores). Each names its record. Status 1 when there is an
// error, 0 otherwise.
int check_questions(const char* datfile, FILE* out);

// Puts the records of a question file in a random order (from seed) and
// replaces the file with them in one step. With a reserve, the file's and
// the reserve's records are mixed: the file gets as many as the game
// reaches and the reserve the others. Refuses, writing nothing, when the
// file would hold fewer records than a first draw reaches. Status 0 or 1.
int shuffle_questions(const char* datfile, const char* reserve, uint64_t seed, FILE* out, FILE* err);

// The command line (editor/command_line.cpp): no arguments runs the
// dialogue; otherwise one of --export FILE.DAT, --import [--force] TEXT
// FILE.DAT, --check FILE.DAT, --shuffle FILE.DAT [--seed N] [--from
// RESERVE], or --help or --version. Returns -1 for "run the dialogue",
// else the exit status (2 for a command line that is none of these).
int run_tool(int argc, const char* const* argv, FILE* out, FILE* err);

#endif  // QUORBIT_EDITOR_TOOLS_H
