// The door's start-up: configuration and caller first, then the line, the
// logon time, the local screen and the terminal emulator. Everything that
// can fail for want of a good configuration fails before the port is
// opened, so nothing reaches a line that the door has not yet taken.
#include <cstdio>
#include <string>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "door/dropfiles.h"
#include "door/state.h"
#include "pc/pc.h"
#include "rip/rip.h"
#include "serial/serial.h"

namespace {

// The caller's windows are reset with this RIPscrip command at start and
// again at the end.

void copy_first_name() {
  ox_store_text(OxUserFirstName, OxUserName);
  for (char* p = OxUserFirstName; *p; ++p) {
    if (*p == ' ') {
      *p = '\0';
      break;
    }
  }
}

void note_logon_time() {
  long now = seconds_since_midnight();
  timeonh = static_cast<int16_t>(now / kSecondsPerHour);
  timeonm = static_cast<int16_t>(now % kSecondsPerHour / kSecondsPerMinute);
  timeons = static_cast<int16_t>(now % kSecondsPerMinute);
}


// The sysop's window names the node and who is on it, so that among the
// windows of several nodes the right one is found.
void show_title() {
  // Room for the longest node number and an 80-character name: g++
  // checks that nothing can be cut off.
  char title[128];
  if (OxNode > 0)
    std::snprintf(title, sizeof title, "Quorbit - node %d - %s", OxNode, OxUserName);
  else
    std::snprintf(title, sizeof title, "Quorbit - local - %s", OxUserName);
  pc::set_title(title);
}

// A RIPscrip session needs a caller whose terminal answers for it; the
// sysop at the console is taken at his word.
void settle_emulation() {
  if (OxEmulatorType != kEmulationRip && OxEmulatorType != kEmulationFullRip) return;
  if (!remote_session() || OxDetectRIPScrip())
    OxRIPScrip = 1;
  else
    OxEmulatorType = kEmulationAnsi;
}

// A door set up for a nonstandard IRQ listens on that line alone: a port
// whose card is jumpered elsewhere would leave it waiting for keys that
// cannot come, so the sysop is told which setting wires the card.
void check_nonstandard_irq() {
  if (!remote_session() || OxFOSSIL || OxNonStandardIRQ == 0) return;
  int wired = pc::com_irq_line(OxSerialPort);
  if (wired == 0 || wired == OxNonStandardIRQ) return;
  ox_fail("\376 ERROR: Nonstandard IRQ %d, but COM%d is on IRQ %d: add ,irq=%d to PC_COM%d!\a\a\n",
          OxNonStandardIRQ, OxSerialPort, wired, OxNonStandardIRQ, OxSerialPort);
}

}  // namespace

void OxInitialize(int argc, char** argv) {
  door_state.argc = argc;
  door_state.argv = argv;
  // No emulator until this run has made one: a shutdown that comes first
  // (a lost carrier during the RIPscrip probe) has none to reset.
  Terminal = nullptr;

  detect_multitasker();
  UIInitialize();
  load_config();
  copy_first_name();
  show_title();

  check_nonstandard_irq();
  OxCommSetWaitHandler(wait_to_send);
  rip_hold_handler = wait_while_held;
  // A line that waits for its caller (a listen: line) waits only now that
  // the configuration and the drop file are found good.
  if (remote_session()) {
    std::string error = pc::answer_line(OxSerialPort);
    if (!error.empty()) ox_fail("\376 ERROR: No caller on COM%d: %s!\a\a\n", OxSerialPort, error.c_str());
  }
  OxCommOpen(OxSerialPort);
  OxCommSetPort(OxLockedBaudRate != 0 ? OxLockedBaudRate : OxBaudRate, 8, 0, 1);
  pc::atexit(door_shutdown);
  // The door then ends at its first wait, silently as for any lost
  // carrier; tell the sysop why, since a port without a line looks the same.
  if (remote_session() && !OxCommIsCarrier())
    sysop_message("\376 No carrier on COM%d: the caller has hung up, or the port has no line.\a\a\n",
               OxSerialPort);

  note_logon_time();
  UIFill(1, 1, pc::kTextRows, pc::kTextColumns, ' ', pc::color::kPlainAttribute);
  UICursorMove(1, 1);
  display_status_line();

  settle_emulation();
  // Only full RIPscrip draws the caller's screens locally in graphics; RIP
  // shows them to the sysop as text.
  if (OxEmulatorType == kEmulationFullRip)
    Terminal = new RIPEMULATORCLASS();
  else
    Terminal = new OXANSIEMULATORCLASS();
  Terminal->Enable();
  if (rip_session() && remote_session()) OxCommPuts(kRipResetWindows);
}
