// The door's end, however it comes (farewell, the sysop's quit key, a lost
// carrier, idle or time limit, a fatal error): both screens put back in
// order and the port given back with the line still up, so that the BBS
// takes the caller back.
#include "console/emulator.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {
constexpr char kDefaultAttributes[] = "\033[0m";
}  // namespace

void door_shutdown() {
  // What the end writes to the caller may wait a little for the line, but
  // no longer than that (see wait_to_send).
  if (ending == kSessionLive) ending = kSessionEnding;
  // Without an emulator (the end came during the RIPscrip probe) there is
  // nothing on either screen to reset yet.
  if (Terminal) {
    if (rip_session()) OxDisplayRIPString(kRipResetWindows);
    OxClrScr();
    OxSetColor(pc::color::kLightGrey, pc::color::kBlack);
    // Then the caller's terminal goes back to its own colours, or the
    // BBS's next text and the caller's shell after the telnet client keep
    // the door's grey on black.
    if (OxAnsiColor != 0 && remote_session() && OxCommIsCarrier() != 0) OxCommPuts(kDefaultAttributes);
    Terminal->Disable();
  }
  // The caller's terminal gets a moment to draw the last screen before the
  // BBS writes to the line again.
  pc::delay(1000);
  // Closing leaves DTR as it is: no hang-up.
  OxCommClose();
  UIFill(1, 1, pc::kTextRows, pc::kTextColumns, ' ', pc::color::kPlainAttribute);
  UICursorMove(1, 1);
}
