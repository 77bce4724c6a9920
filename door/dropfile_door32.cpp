// DOOR32.SYS, the drop file of the BBSes that run doors natively today.
// The caller is not on a COM port the door opens but on a descriptor the
// BBS hands over (its telnet socket or its serial device), so where the
// older formats name a port this one names a handle. The door plays on
// COM1, and the handle becomes COM1's line unless the machine's own
// setting already gave COM1 one.
//
// The lines, one value each:
//   1 comm type: 0 local, 1 serial, 2 telnet
//   2 comm or socket handle
//   3 speed
//   4 the BBS software's name
//   5 the caller's user record number
//   6 real name
//   7 alias
//   8 security level
//   9 minutes left
//  10 emulation: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MAX graphics
//  11 node number
#include <cstring>

#include "door/dropfiles.h"
#include "door/session.h"
#include "pc/pc.h"

namespace {

constexpr int kLines = 11;
constexpr int16_t kPort = 1;
// A remote caller needs a speed other than 0, which would make the session
// local. Telnet has no speed of its own; BBSes write this one, or nothing.
constexpr int32_t kNominalSpeed = 38400;

enum CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };

// The whole line is one decimal number: the fields that decide where the
// caller's bytes go are not guessed from text that only begins like one.
bool whole_number(const char* text, long& value) {
  const char* p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p == '\0') return false;
  long v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 0x7FFFFFFFL) return false;
  }
  value = negative ? -v : v;
  return true;
}

// The BBS's word for the caller's terminal, as far as the door goes: ANSI
// colour for all but plain ASCII (AVATAR terminals take ANSI as well), and
// RIPscrip only for a RIPscrip or MAX graphics terminal: for the others it
// is known already that no RIPscrip query would be answered.
void store_emulation(int16_t emulation) {
  OxAnsiColor = emulation != 0;
  if (emulation != 3 && emulation != 4) OxEmulatorType = kEmulationAnsi;
}

}  // namespace

void load_door32_sys() {
  std::snprintf(gfilename, sizeof gfilename, "%sDOOR32.SYS", doorfilepath);
  if (!file_present(gfilename)) ox_fail("\376 ERROR: %s not found!\a\a\n", gfilename);
  gfile = pc::fopen(gfilename, "r");
  if (!gfile) ox_fail("\376 ERROR opening file: %s!\a\a\n", gfilename);

  char line[kLines][sizeof gline];
  for (char* text : line) std::snprintf(text, sizeof gline, "%s", next_config_line());
  std::fclose(gfile);
  gfile = nullptr;

  long comm_type = -1, handle = -1;
  if (!whole_number(line[0], comm_type) || comm_type < kLocal || comm_type > kTelnet)
    ox_fail("\376 ERROR: Invalid comm type in %s!\a\a\n", gfilename);
  if (!whole_number(line[1], handle) && comm_type != kLocal)
    ox_fail("\376 ERROR: Invalid comm handle in %s!\a\a\n", gfilename);

  if (comm_type == kLocal) {
    OxSerialPort = 0;
    OxBaudRate = 0;
  } else {
    OxSerialPort = kPort;
    int32_t speed = number32(line[2]);
    OxBaudRate = speed > 0 ? speed : kNominalSpeed;
  }
  // The board's name is the sysop's, from the configuration; the software's
  // name stands in only when that is empty.
  if (OxBBSName[0] == '\0') ox_store_text(OxBBSName, line[3]);
  // Either name stands in for the other when the BBS leaves one out.
  ox_store_text(OxUserName, line[5][0] ? line[5] : line[6]);
  ox_store_text(OxAlias, line[6][0] ? line[6] : line[5]);
  require_caller_name(gfilename);
  OxSecurityLevel = number16(line[7]);
  OxMinutesLeft = number16(line[8]);
  store_emulation(number16(line[9]));
  OxNode = number16(line[10]);

  if (comm_type == kLocal) return;
  if (!pc::use_line_handle(kPort, handle, comm_type == kTelnet).empty())
    ox_fail("\376 ERROR: Comm handle %ld in %s is not open; set PC_COM1 to name the line!\a\a\n", handle,
            gfilename);
}
