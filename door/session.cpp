// The session record and its defaults.
#include "door/door.h"
#include "door/session.h"

#include <cstring>
#include <initializer_list>

char OxUserName[81];
char OxUserFirstName[81];
char OxDoorName[81];
char OxCityState[81];
char OxPhoneNumber[81];
char OxBBSName[81];
char OxSysopName[81];
char OxAlias[81];
int16_t OxAnsiColor = 1;
int16_t OxSecurityLevel = 0;
int16_t OxMinutesLeft = 60;
int16_t OxSerialPort = 1;
int16_t OxNode = 0;
int16_t OxErrorCorrecting = 0;
int32_t OxBaudRate = 0;
int32_t OxLockedBaudRate = 0;
void (*OxDropToDOS)() = nullptr;
int16_t OxNonStandardIRQ = 0;
int16_t OxFOSSIL = 0;
int16_t OxEmulatorType = 0;
int16_t OxRIPScrip = 0;

int16_t statusline = 1;
int16_t help = 0;
int16_t chat = 0;
int16_t ending = kSessionLive;
char doorfilepath[81];
int16_t timeonh, timeonm, timeons;
unsigned char videobuffer[4000];
unsigned char chatbuffer[4000];
unsigned char scrollbuffer[640];
char gfilename[256];
char gline[256];
FILE* gfile = nullptr;

void ox_store_text(char* field, const char* src) {
  size_t n = std::strlen(src);
  if (n > 80) n = 80;
  std::memcpy(field, src, n);
  field[n] = '\0';
}

void ox_reset_session() {
  for (char* f : {OxUserName, OxUserFirstName, OxDoorName, OxCityState, OxPhoneNumber,
                  OxBBSName, OxSysopName, OxAlias, doorfilepath})
    f[0] = '\0';
  OxAnsiColor = 1;
  OxSecurityLevel = 0;
  OxMinutesLeft = 60;
  OxSerialPort = 1;
  OxNode = 0;
  OxErrorCorrecting = 0;
  OxBaudRate = 0;
  OxLockedBaudRate = 0;
  OxDropToDOS = nullptr;
  OxNonStandardIRQ = 0;
  OxFOSSIL = 0;
  OxEmulatorType = 0;
  OxRIPScrip = 0;
  statusline = 1;
  help = 0;
  chat = 0;
  ending = kSessionLive;
  timeonh = timeonm = timeons = 0;
  std::memset(videobuffer, 0, sizeof videobuffer);
  std::memset(chatbuffer, 0, sizeof chatbuffer);
  std::memset(scrollbuffer, 0, sizeof scrollbuffer);
  gfilename[0] = gline[0] = '\0';
  gfile = nullptr;
  forget_caller_keys();
  await_position_report(false);
}
