// The sysop's keys. They are read only from the local keyboard, inside the
// door's wait for a key; a character key is never a sysop command.
#include <cstdint>

#include "console/ui.h"
#include "door/door.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

// A sysop who keeps a key down must not wrap the minutes round to the
// other end of their range: they stop at its ends.
void change_minutes(int delta) {
  int minutes = OxMinutesLeft + delta;
  if (minutes > INT16_MAX) minutes = INT16_MAX;
  if (minutes < INT16_MIN) minutes = INT16_MIN;
  OxMinutesLeft = static_cast<int16_t>(minutes);
}

}  // namespace

int sysop_key_check() {
  int key = UIGetKey();
  if (key < 256) return key;
  switch (key) {
    case pc::key::kAltD:
      drop_to_dos();
      return 0;
    case pc::key::kF6:
      change_minutes(-5);
      display_status_line();
      return 0;
    case pc::key::kF7:
      change_minutes(5);
      display_status_line();
      return 0;
    case pc::key::kF9:
      pc::exit(0);
    case pc::key::kF10:
      if (chat == 0) chat_session();
      return 0;
    case pc::key::kHome:
      help = help ? 0 : 1;
      display_status_line();
      return 0;
    default:
      return key;
  }
}
