// Dropping the line: DTR down first, which most modems take as a hang-up;
// for one that does not, the escape to command mode and ATH0.
#include "door/door.h"
#include "pc/pc.h"
#include "serial/serial.h"

namespace {

constexpr long kCarrierWaitSeconds = 10;
constexpr unsigned kPollMs = 55;  // one timer tick

// Waits until the carrier is gone or the time is up; true when it is gone.
bool wait_for_carrier_loss() {
  long start = pc::clock();
  while (OxCommIsCarrier()) {
    if ((pc::clock() - start) / pc::CLK_TCK >= kCarrierWaitSeconds) return false;
    // A plain wait: a key the sysop has typed meanwhile must not make it
    // spin.
    pc::delay(kPollMs);
  }
  return true;
}

}  // namespace

void OxHangUp() {
  if (!remote_session() || !OxCommIsCarrier()) return;
  OxCommSetDTR(0);
  bool gone = wait_for_carrier_loss();
  OxCommSetDTR(1);
  if (gone) return;
  OxCommModemString("~~~+++~~~ATH0^M");
  wait_for_carrier_loss();
}
