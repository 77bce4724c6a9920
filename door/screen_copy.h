// A copy of the local screen taken before chat or the shell takes the
// console over, and the repaint that sends the caller the copied screen
// again afterwards (the caller's screen is never read back). Shared by
// chat.cpp and shell.cpp.
#ifndef QUORBIT_DOOR_SCREEN_COPY_H
#define QUORBIT_DOOR_SCREEN_COPY_H

#include "pc/hardware.h"

// The colours and the cursor as they were when the copy was taken.
struct ScreenNote {
  int fore = pc::color::kLightGrey, back = pc::color::kBlack;
  int column = 1, row = 1;
};

ScreenNote note_screen();

// The byte a copied cell is sent as: its character, or a blank for the
// few codes that a terminal (or the local emulator) would act on instead
// of showing, since one of them would move everything after it.
unsigned char repaint_character(unsigned char ch);

// Clears both screens and sends rows 1-23 of the copy (4000 bytes, 80 x 25
// cells) with their colours, then the noted colours and cursor place.
void repaint_caller_screen(const unsigned char* copy, const ScreenNote& note);

#endif  // QUORBIT_DOOR_SCREEN_COPY_H
