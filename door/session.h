// The door session record: one global description of the caller and the
// line, with the door library's own shared state. Defaults hold at start;
// OxInitialize fills the record from the configuration and the drop file.
#ifndef QUORBIT_DOOR_SESSION_H
#define QUORBIT_DOOR_SESSION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pc/hardware.h"

// Every text field of the record holds at most 80 characters and a zero.
constexpr size_t kOxTextLength = 80;
constexpr size_t kOxTextSize = kOxTextLength + 1;
// A line read from the configuration or a drop file, and its zero.
constexpr size_t kOxLineSize = 256;
// The rows of a chat pane carried over to its top when it is full.
constexpr int kChatCarriedRows = 4;

// The DOS clock's units, in which the logon time and the limits count.
constexpr long kSecondsPerMinute = 60;
constexpr long kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr long kSecondsPerDay = 24 * kSecondsPerHour;

// The record's values at the start of a run, where they are not empty,
// zero or null.
constexpr int16_t kOxDefaultAnsiColor = 1;
constexpr int16_t kOxDefaultMinutesLeft = 60;
constexpr int16_t kOxDefaultSerialPort = 1;
constexpr int16_t kOxDefaultStatusLine = 1;

// Caller and BBS.
extern char OxUserName[kOxTextSize];
extern char OxUserFirstName[kOxTextSize];
extern char OxDoorName[kOxTextSize];
extern char OxCityState[kOxTextSize];
extern char OxPhoneNumber[kOxTextSize];
extern char OxBBSName[kOxTextSize];
extern char OxSysopName[kOxTextSize];
extern char OxAlias[kOxTextSize];
extern int16_t OxAnsiColor;       // not 0: the caller takes ANSI
extern int16_t OxSecurityLevel;
extern int16_t OxMinutesLeft;     // minutes from the logon
extern int16_t OxSerialPort;      // 1 = COM1 .. 4 = COM4
extern int16_t OxNode;
extern int16_t OxErrorCorrecting;
extern int32_t OxBaudRate;        // 0: a local session
extern int32_t OxLockedBaudRate;  // not 0: program the port at this speed
extern void (*OxDropToDOS)();     // called instead of the shell when set
extern int16_t OxNonStandardIRQ;  // 0: standard line; 1-15: this IRQ
extern int16_t OxFOSSIL;          // 1: the port goes through FOSSIL
extern int16_t OxEmulatorType;    // kEmulationAnsi, kEmulationRip or kEmulationFullRip
extern int16_t OxRIPScrip;        // 1: the caller's terminal speaks RIPscrip

// The door library's shared state (not for the game).
extern int16_t statusline;        // not 0: the status line is drawn
extern int16_t help;              // not 0: the status line shows key help
extern int16_t chat;              // 1 while chat mode runs
extern int16_t ending;            // how output stands as the session ends (below)
extern char doorfilepath[kOxTextSize];     // drop-file directory, ending in '\'
extern int16_t timeonh, timeonm, timeons;  // logon time of day
extern unsigned char videobuffer[pc::kTextScreenBytes];  // screen kept across the shell
extern unsigned char chatbuffer[pc::kTextScreenBytes];   // screen kept across chat
extern unsigned char scrollbuffer[kChatCarriedRows * pc::kTextColumns * 2];  // chat panes' carried-over lines
extern char gfilename[kOxLineSize];       // file being read, for messages
extern char gline[kOxLineSize];           // last line read from it
extern FILE* gfile;               // the configuration or drop file

// The emulations a configuration names, as OxEmulatorType holds them:
// plain ANSI; RIPscrip to the caller with the ANSI emulator locally; and
// RIPscrip drawn locally too.
constexpr int16_t kEmulationAnsi = 0;
constexpr int16_t kEmulationRip = 1;
constexpr int16_t kEmulationFullRip = 2;

// The caller is on a line. A local session (the sysop at the keyboard,
// no drop-file speed) has none: nothing is sent and no carrier watched.
inline bool remote_session() { return OxBaudRate != 0; }

// The session speaks RIPscrip to the caller: the RIP screen layout, RIP
// files and the window reset, whichever emulator draws locally.
inline bool rip_session() { return OxEmulatorType != kEmulationAnsi; }

// The RIPscrip line that resets the caller's windows and clears the
// screen, sent as the door starts and as it ends.
constexpr char kRipResetWindows[] = "!|*\r\n";

// The control codes the door's line entry and chat act on.
constexpr int kKeyBackspace = 8;
constexpr int kKeyFormFeed = 12;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyDelete = 127;  // what most terminals send for Backspace

// Values of `ending`. While the session lives, output to the caller waits
// for the line as long as the caller is active. Once it is ending (a
// farewell, a limit's message, the shutdown), output still waits, but not
// for long. Once given up (the session ended while output waited), a
// character that cannot go out at once is dropped.
constexpr int16_t kSessionLive = 0;
constexpr int16_t kSessionEnding = 1;
constexpr int16_t kOutputGivenUp = 2;

// Copies at most kOxTextLength characters of src into a text field of the record.
void ox_store_text(char* field, const char* src);

#endif  // QUORBIT_DOOR_SESSION_H
