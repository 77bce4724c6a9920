// Where the tests take over from the program at link time: the harness
// links a definition of its own in place of the program's (a weak one),
// which does what the program does until a test asks otherwise. Each
// fixed behaviour lasts until the next reset_program (tests/reset_program.h).
// (The machine's own, such as its memory running out, are pc/testing.h's.)
#ifndef QUORBIT_TESTS_PROGRAM_SEAMS_H
#define QUORBIT_TESTS_PROGRAM_SEAMS_H

#include <vector>

// The game's draws (game/random.cpp) give these values in order, over
// again once used up; an empty list goes back to the generator. Only what
// a real draw could give (0 to 32767) is kept, so that a test cannot make
// the game compute outside 0 to n - 1.
void fix_random_sequence(const std::vector<int>& values);

// What reset_program does for the seams: the program's own behaviour back.
void reset_program_seams();

#endif  // QUORBIT_TESTS_PROGRAM_SEAMS_H
