// The door's configuration file and the BBS drop-file readers: internal
// declarations shared by door/config.cpp, door/dropfile*.cpp and the
// start-up.
#ifndef QUORBIT_DOOR_DROPFILES_H
#define QUORBIT_DOOR_DROPFILES_H

#include <cstdint>
#include <cstdio>

// Reads the configuration file named by the program's first argument (as
// OxInitialize keeps them in door_state, door/state.h) and then the
// caller's data: the drop file of the configured BBS type, or a name typed
// at the console for a local logon. Ends the program with code 1 on any
// error, before the serial port is opened.
void load_config();

// One line of a text file as DOS text mode gives it (carriage returns
// dropped, Ctrl-Z ends the file), without its line feed, trimmed of
// trailing and leading blanks. nullptr when the file is at its end, and
// for a line of more than size - 1 characters: nothing more is read of a
// file that holds one, however long it runs.
char* get_trimmed_line(FILE* file, char* buffer, int size);
// The next line of gfile into gline; at the end of the file the program
// ends with the reading error naming gfilename.
char* next_config_line();
bool file_present(const char* name);
// A caller without a name would play a run that the list of scores can
// never show (an empty name marks filler there): the door ends with a
// message naming the drop file that gave none.
void require_caller_name(const char* drop_file);

// Asks for the caller's name at the console (the local logon of load_config);
// ends the program with code 1 at the end of input.
void local_logon();
void trim_spaces(char* text);

// Prints one start-up error (a format whose %s, if any, is filled from the
// arguments), closes gfile and ends the program with code 1.
[[noreturn]] void ox_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Numbers as the files hold them: optional blanks and sign, then decimal
// digits up to the first other character; no digits give 0. A value beyond
// the field's width is held at the nearest end of its range, so an
// oversized count never wraps into a small or negative one.
int64_t leading_number(const char* text);
int16_t number16(const char* text);
int32_t number32(const char* text);
// The port number after "COM" (the first three characters); 0 for a line
// of three characters or fewer.
int16_t port_after_com(const char* text);

// The drop-file readers, one per BBS type. Each reads from doorfilepath
// (which ends in a backslash) and fills its fields of the session record,
// or ends the program with code 1.
void load_door_sys();      // GAP
void load_pcboard_sys();   // PCB
void load_sfdoors_dat();   // SF
void load_dorinfo1_def();  // RBBS
void load_callinfo_bbs();  // WC
void load_tribbs_sys();    // TRIBBS
void load_chain_txt();     // WWIV
// DOOR32: the caller's line is a handle the BBS passes, made COM1's line
// unless the machine's setting names one (door/dropfile_door32.cpp).
void load_door32_sys();

#endif  // QUORBIT_DOOR_DROPFILES_H
