// quordoor's entry. The game itself is not built yet: the door starts up
// (configuration, drop file or local logon, the line, both screens), says
// so, and hands the caller back to the BBS.
#include "door/door.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  OxInitialize(argc, argv);
  OxPrintf("\nThe game is not built yet. Press any key to return to the BBS.\n");
  OxGetch();
  pc::exit(0);
}
