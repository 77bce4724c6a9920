// The die: the caller rolls or quits; the face is the turn's category,
// shown as a block of its colour (ANSI) or as its icon (RIP).
#include <cassert>
#include <string>

#include "door/door.h"
#include "game/game.h"
#include "pc/hardware.h"

namespace {

using namespace pc::color;

struct Category {
  const char* icon;
  int colour;
};
constexpr Category kCategories[kCategoryCount] = {
    {"BLUE", kLightBlue}, {"LMAGENTA", kLightMagenta}, {"YELLOW", kYellow},
    {"BROWN", kBrown},    {"GREEN", kGreen},           {"LRED", kLightRed},
};

// The prompt's keys stand out from its words.
constexpr int kRollKeyColour = kYellow, kQuitKeyColour = kLightRed, kPromptColour = kLightBlue;
constexpr Place kPrompt{1, 22};
// The face: a block of 4 rows of 8 shades.
constexpr Place kFace{40, 10};
constexpr int kFaceRows = 4, kFaceColumns = 8;

// Loads the icon at (290,117), copy mode, also onto the clipboard.
constexpr char kIconCommand[] = "!|1I823900100";
constexpr unsigned char kDarkShade = 0xB2;

void prompt() {
  go(kPrompt);
  OxSetColor(kRollKeyColour, kBlack);
  OxPrintf("(R)");
  OxSetColor(kPromptColour, kBlack);
  OxPrintf("oll or ");
  OxSetColor(kQuitKeyColour, kBlack);
  OxPrintf("(Q)");
  OxSetColor(kPromptColour, kBlack);
  OxPrintf("uit? ");
  OxSetColor(kRollKeyColour, kBlack);
}

void show_category(int category) {
  assert(category >= 1 && category <= kCategoryCount);
  const Category& c = kCategories[category - 1];
  if (rip_session()) {
    std::string command = std::string(kIconCommand) + c.icon + "\n\r";
    OxDisplayRIPString(command.c_str());
    return;
  }
  OxSetColor(c.colour, kBlack);
  for (int row = kFace.row; row < kFace.row + kFaceRows; ++row) {
    OxGotoXY(kFace.column, row);
    for (int i = 0; i < kFaceColumns; ++i) OxPutch(kDarkShade);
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
