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

// What OxDropToDOS holds.
using OxHook = void (*)();

// Values of `ending`. While the session lives, output to the caller waits
// for the line as long as the caller is active. Once it is ending (a
// farewell, a limit's message, the shutdown), output still waits, but not
// for long. Once given up (the session ended while output waited), a
// character that cannot go out at once is dropped.
constexpr int16_t kSessionLive = 0;
constexpr int16_t kSessionEnding = 1;
constexpr int16_t kOutputGivenUp = 2;

// The record's fields and their starting values: door/session_fields.def.
#define OX_ARRAY(type, name, size) extern type name[size];
#define OX_FIELD(type, name, start) extern type name;
#include "door/session_fields.def"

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

// Copies at most kOxTextLength characters of src into a text field of the record.
void ox_store_text(char* field, const char* src);

#endif  // QUORBIT_DOOR_SESSION_H
