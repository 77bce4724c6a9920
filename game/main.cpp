/*
 * Answers a lone --version or --help on standard output with status 0, and hands every other
 * command line, unchanged, to the game's entry.
 */
#include <cstdio>
#include <cstring>

#include "common/version.h"
#include "game/game.h"

namespace {

// Answered before the machine starts: nothing of the door runs, and a
// configuration file keeps any other name.
bool answered_alone(int argc, char** argv) {
  // The option must stand alone: "quordoor --help LOCAL" has argc 3 and goes on to the game.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs("quordoor " QUORBIT_VERSION "\n", stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(
        "usage: quordoor CONFIG [LOCAL]   the door, as the BBS starts it, with its configuration\n"
        "                                 file; LOCAL plays at the console without a caller\n"
        "       quordoor --help | --version\n"
        "The caller's line and the local screen are machine settings in the environment\n"
        "(PC_COM1 ... PC_COM4, PC_DISPLAY, ...): see quordoor(6) and the sysop's guide.\n",
        stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_alone(argc, argv)) return 0;
  // Declared [[noreturn]]: the run ends through exit, so no status comes back to main.
  game_main(argc, argv);
}
