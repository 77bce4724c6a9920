// The die: the caller rolls or quits; the face is the turn's category,
// shown as a block of its colour (ANSI) or as its icon (RIP).
#include <string>

#include "door/door.h"
#include "game/game.h"

namespace {

struct Category {
  const char* icon;
  int colour;
};
constexpr Category kCategories[kCategoryCount] = {
    {"BLUE", 9}, {"LMAGENTA", 13}, {"YELLOW", 14}, {"BROWN", 6}, {"GREEN", 2}, {"LRED", 12},
};

// Loads the icon at (290,117), copy mode, also onto the clipboard.
constexpr char kIconCommand[] = "!|1I823900100";
constexpr unsigned char kDarkShade = 0xB2;

void prompt() {
  OxGotoXY(1, 22);
  OxSetColor(14, 0);
  OxPrintf("(R)");
  OxSetColor(9, 0);
  OxPrintf("oll or ");
  OxSetColor(12, 0);
  OxPrintf("(Q)");
  OxSetColor(9, 0);
  OxPrintf("uit? ");
  OxSetColor(14, 0);
}

void show_category(int category) {
  const Category& c = kCategories[category - 1];
  if (rip_session()) {
    std::string command = std::string(kIconCommand) + c.icon + "\n\r";
    OxDisplayRIPString(command.c_str());
    return;
  }
  OxSetColor(c.colour, 0);
  for (int row = 10; row <= 13; ++row) {
    OxGotoXY(40, row);
    for (int i = 0; i < 8; ++i) OxPutch(kDarkShade);
  }
}

}  // namespace

void roll_die1() {
  roll = 0;
  for (;;) {
    if (!rip_session()) prompt();
    int key = OxGetch();
    if (key == 'Q' || key == 'q') {
      write_scores();
      check_scores();
    }
    if (key == 'R' || key == 'r') break;
  }
  ++numanswers;
  roll = static_cast<int16_t>(random_below(6) + 1);
  show_category(roll);
}
