// quoredit's dialogue: the sysop writes a new question file record by
// record, or changes single records of an existing one in place. It runs on
// the host's own console: prompts go to a standard output stream (in
// colour on a terminal), replies come from a line-buffered input stream.
// Question files hold code page 437, whatever the terminal's own set.
#ifndef QUORBIT_EDITOR_EDITOR_H
#define QUORBIT_EDITOR_EDITOR_H

#include <cstdio>

#include "common/questions.h"

// The record being entered or changed. It is not cleared between
// questions, so a shorter entry leaves bytes of an earlier one behind the
// terminating zero of a field.
extern reader_struct expression;
// The name typed at the latest "Please enter filename: " prompt.
extern char newfile[13];

// Where the dialogue talks: stdin and stdout unless set otherwise (the
// tests set their own streams). Colour codes are written only when
// editor_colour is set (main sets it when standard output is a terminal).
extern FILE* editor_input;
extern FILE* editor_output;
extern bool editor_colour;
// The sysop's terminal takes UTF-8 (main sets each when its stream is such a
// terminal): a question or answer typed there is stored as code page 437,
// and a stored one is shown there as UTF-8. Otherwise bytes pass as they are.
extern bool editor_utf8_input;
extern bool editor_utf8_output;

// Start screen, then the menu until the sysop quits. Every end of the
// dialogue goes through pc::exit(0), the end of the input included, with
// the records written so far left as they are.
[[noreturn]] void quoredit_main();

// The menu; returns never: "Q" or the end of the input ends the program.
[[noreturn]] void menu();
void write_file();
void edit_file();
void pr_quest(const reader_struct& record);
void getnew_quest(reader_struct& record);

#endif  // QUORBIT_EDITOR_EDITOR_H
