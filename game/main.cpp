#include "game/game.h"

int main(int argc, char** argv) { game_main(argc, argv); }
