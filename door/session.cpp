// The session record and the door library's own state (door/state.h).
// Their defaults are their definitions: what is not given a value here
// starts empty, zero or null, as static storage does.
#include "door/session.h"

#include <cstring>

#include "door/state.h"

char OxUserName[kOxTextSize];
char OxUserFirstName[kOxTextSize];
char OxDoorName[kOxTextSize];
char OxCityState[kOxTextSize];
char OxPhoneNumber[kOxTextSize];
char OxBBSName[kOxTextSize];
char OxSysopName[kOxTextSize];
char OxAlias[kOxTextSize];
int16_t OxAnsiColor = kOxDefaultAnsiColor;
int16_t OxSecurityLevel;
int16_t OxMinutesLeft = kOxDefaultMinutesLeft;
int16_t OxSerialPort = kOxDefaultSerialPort;
int16_t OxNode;
int16_t OxErrorCorrecting;
int32_t OxBaudRate;
int32_t OxLockedBaudRate;
void (*OxDropToDOS)();
int16_t OxNonStandardIRQ;
int16_t OxFOSSIL;
int16_t OxEmulatorType = kEmulationAnsi;
int16_t OxRIPScrip;

int16_t statusline = kOxDefaultStatusLine;
int16_t help;
int16_t chat;
int16_t ending = kSessionLive;
char doorfilepath[kOxTextSize];
int16_t timeonh, timeonm, timeons;
unsigned char videobuffer[pc::kTextScreenBytes];
unsigned char chatbuffer[pc::kTextScreenBytes];
unsigned char scrollbuffer[kChatCarriedRows * pc::kTextColumns * 2];
char gfilename[kOxLineSize];
char gline[kOxLineSize];
FILE* gfile;

DoorState door_state;

void ox_store_text(char* field, const char* src) {
  size_t n = std::strlen(src);
  if (n > kOxTextLength) n = kOxTextLength;
  std::memcpy(field, src, n);
  field[n] = '\0';
}
