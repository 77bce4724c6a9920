// The trivia game inside quordoor: the entry, the welcome and board screens,
// the turn loop, the question draw, the die, the scores and the farewell.
// Every function works on the game state below, one per run.
#ifndef QUORBIT_GAME_GAME_H
#define QUORBIT_GAME_GAME_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/players.h"
#include "common/questions.h"

// ------------------------------------------------------------ State ----

constexpr size_t kGameTextSize = 81;  // 80 characters and a zero

extern float right;        // correct answers in this run
extern float wrong;        // wrong answers in this run
extern int16_t numanswers;  // rolls made
extern int16_t roll;        // category number 1 to 6 of the current turn
extern char temp_quest[kGameTextSize];  // question of the previous turn
extern char string[kGameTextSize];      // answer of the current turn
extern char ans[kGameTextSize];         // the caller's reply

// The category file of the running turn; open from the draw to the turn's
// end, null otherwise.
extern FILE* questfile;

// A place on the screen, (column, row), as OxGotoXY takes it, and the
// cursor's move there.
struct Place {
  int column, row;
};
void go(Place p);

// --------------------------------------------------- Random numbers ----

// The run's one generator: each draw is 0 to 32767.
void seed_random(uint32_t seed);
// The generator's next draw.
int generator_draw();
// The draw the game takes: the generator's (the tests' harness may fix
// the draws instead).
int next_random();
// A value 0 to n - 1 from one draw r, as (r * n) / 32768.
int random_below(int n);

// ------------------------------------------------------ Entry, turns ----

// quordoor's program entry; never returns (the run ends through exit).
[[noreturn]] void game_main(int argc, char** argv);
void displaywelcome();
[[noreturn]] void playgame();
void draw_board();
[[noreturn]] void read_quest();
void con_ans();
void clrlines();
// True when a reply matches the stored answer: blanks before and after
// either do not count; then same length, letters A to Z equal to a to z,
// everything else exact.
bool reply_matches(const char* reply, const char* answer);

// ----------------------------------------------------- The question ----

// Opens the category's file into questfile and fills `record` with one
// question whose text differs from `previous` where the file allows it.
// Ends the game when the file cannot be opened or holds no whole record.
void draw_question(int category, const char* previous, questions_struct& record);

// ------------------------------------------------------------ Die -------

// Waits for the caller to roll or quit; sets roll and shows the category.
// Does not return when the caller quits.
void roll_die1();

// --------------------------------------------------------- Scores -------

// The run's score in per cent, in single precision step by step.
float run_score(float right_answers, float wrong_answers);

// At start-up: a message for the sysop for each category file that is
// missing, unreadable, not whole records or shorter than a turn may need,
// and when PLAYER.DAT cannot be appended to. The game goes on either way.
void check_category_files();
void check_score_file();

void write_scores();
[[noreturn]] void check_scores();
[[noreturn]] void exit_game();

#endif  // QUORBIT_GAME_GAME_H
