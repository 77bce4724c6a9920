// The sysop's keys. They are read only from the local keyboard, inside the
// door's wait for a key; a character key is never a sysop command.
#include <cstdint>
#include <vector>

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

// The commands that need no screen of their own.
bool quick_command(int key) {
  switch (key) {
    case pc::key::kF6:
      change_minutes(-5);
      break;
    case pc::key::kF7:
      change_minutes(5);
      break;
    case pc::key::kHome:
      help = help ? 0 : 1;
      break;
    default:
      return false;
  }
  display_status_line();
  return true;
}

}  // namespace

int sysop_key_check() {
  int key = UIGetKey();
  if (key < 256) return key;
  if (quick_command(key)) return 0;
  switch (key) {
    case pc::key::kAltD:
      drop_to_dos();
      return 0;
    case pc::key::kF9:
      end_at_sysops_word();
    case pc::key::kF10:
      if (chat == 0) chat_session();
      return 0;
    default:
      return key;
  }
}

int sysop_key_while_busy() {
  // Every key is taken, so that F9 counts behind a key typed before it;
  // the others go back in their order. Chat and the shell wait for the
  // next read: they would write to the line that is waiting.
  std::vector<int> kept;
  int result = 0;
  while (UIKeyPressed()) {
    int key = UIGetKey();
    if (key == pc::key::kF9) {
      result = -1;
      break;
    }
    if (quick_command(key)) {
      result = 1;
      continue;
    }
    kept.push_back(key);
  }
  for (int key : kept) UIStoreKey(key);
  return result;
}
