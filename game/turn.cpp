// quordoor's entry, the welcome and board screens and the endless turn:
// score line, roll, draw, question, clue, reply, verdict, count.
#include <cstring>
#include <string_view>

#include "common/questions.h"
#include "common/version.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/pc.h"

float right = 0;
float wrong = 0;
int16_t numanswers = 0;
int16_t roll = 0;
char temp_quest[kGameTextSize];
char string[kGameTextSize];
char ans[kGameTextSize];

namespace {

// The places of the turn screen in one layout, (column, row).
struct Place {
  int column, row;
};
struct Layout {
  Place name, right, wrong, rest, question, clue, reply, verdict;
  int clue_blanks;
};
constexpr Layout kAnsi{{6, 9}, {22, 9}, {29, 9}, {20, 12}, {1, 20}, {6, 17}, {9, 22}, {1, 22}, 58};
constexpr Layout kRip{{8, 16}, {21, 16}, {28, 16}, {7, 39}, {6, 37}, {8, 28}, {6, 39}, {7, 40}, 36};

const Layout& layout() { return rip_session() ? kRip : kAnsi; }

void go(Place p) { OxGotoXY(p.column, p.row); }

void blanks(int n) {
  for (int i = 0; i < n; ++i) OxPutch(' ');
}

// Copies a record's field into one of the game's texts, whatever the
// record holds after its text.
template <size_t N>
void take_text(char (&to)[kGameTextSize], const char (&field)[N]) {
  store_field(to, field_text(field));
}

void score_line() {
  const Layout& l = layout();
  go(l.name);
  OxSetColor(11, 0);
  OxPrintf("%s", OxUserFirstName);
  go(l.right);
  OxSetColor(9, 0);
  OxPrintf("%3.0f ", right);
  go(l.wrong);
  OxSetColor(12, 0);
  OxPrintf("%3.0f ", wrong);
  go(l.rest);
}

void show_question(const char* question) {
  if (rip_session()) {
    go(kRip.question);
    OxSetColor(2, 0);
  } else {
    go(kAnsi.question);
    OxSetColor(2, 0);
    OxPrintf("Question: ");
    OxSetColor(11, 0);
  }
  OxPrintf("%s", question);
}

void ask_reply() {
  if (rip_session()) {
    go(kRip.reply);
  } else {
    OxSetColor(9, 0);
    go(kAnsi.verdict);
    OxPrintf("Answer: ");
    go(kAnsi.reply);
  }
  OxSetColor(3, 0);
  OxGets(ans, sizeof ans);
}

// The ANSI verdicts are padded to 79 characters so that they cover the
// reply on the line they are written over.
constexpr char kCorrectAnsi[] =
    "Good guess, %s, that is CORRECT!!                                              ";
constexpr char kWrongAnsi[] =
    "Sorry, %s, that's INCORRECT!!                                                  ";
static_assert(sizeof kCorrectAnsi - 1 == 79 && sizeof kWrongAnsi - 1 == 79);
constexpr char kCorrectRip[] = "Good guess, %s, that is CORRECT!!";
constexpr char kWrongRip[] = "Sorry, %s, that's INCORRECT!!";

void verdict(bool correct) {
  go(layout().verdict);
  OxSetColor(correct ? 14 : 12, 0);
  if (correct)
    OxPrintf(rip_session() ? kCorrectRip : kCorrectAnsi, OxUserFirstName);
  else
    OxPrintf(rip_session() ? kWrongRip : kWrongAnsi, OxUserFirstName);
}

// A blank typed before or after the reply is not seen on the screen, and
// one stored after an answer is not seen in the clue's end either.
std::string_view without_outer_blanks(const char* text) {
  std::string_view t = text ? text : "";
  size_t first = t.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

char clue_character(unsigned char c) {
  switch (c) {
    case ' ':
    case ',':
    case '.':
    case '&':
    case '$':
    case '-':
      return static_cast<char>(c);
    default:
      return c >= '0' && c <= '9' ? '#' : '*';
  }
}

}  // namespace

void reset_game_state() {
  right = 0;
  wrong = 0;
  numanswers = 0;
  roll = 0;
  temp_quest[0] = '\0';
  string[0] = '\0';
  ans[0] = '\0';
  if (questfile) std::fclose(questfile);
  questfile = nullptr;
  fix_random_sequence({});
  seed_random(static_cast<uint32_t>(pc::time()));
}

void game_main(int argc, char** argv) {
  OxInitialize(argc, argv);
  ox_store_text(OxDoorName, "Quorbit " QUORBIT_VERSION);
  check_category_files();
  check_score_file();
  seed_random(static_cast<uint32_t>(pc::time()));
  displaywelcome();
  playgame();
}

void displaywelcome() {
  OxDetectANSI();
  if (OxAnsiColor == 0) {
    OxPrintf("SORRY!, you must have ANSI color or RIP graphics to play Quorbit");
    pc::exit(0);
  }
  OxSetColor(9, 0);
  OxClrScr();
  OxPrintf("Quorbit " QUORBIT_VERSION "\n");
  OxSetColor(14, 0);
  OxPrintf("A trivia door: roll the die, answer the question, beat the list.\n");
  OxSetColor(2, 0);
  OxPrintf("Written for the BBS by the Quorbit developers.\n");
  if (rip_session())
    OxDisplayRIPFile("WELCOME.RIP");
  else
    OxDisplayFile("WELCOME.ANS");
  pc::sleep(4);
}

void playgame() {
  for (;;) read_quest();
}

void draw_board() {
  if (rip_session())
    OxDisplayRIPFile("BOARD.RIP");
  else
    OxDisplayFile("BOARD.ANS");
}

void read_quest() {
  draw_board();
  for (;;) {
    score_line();
    roll_die1();
    questions_struct record{};
    draw_question(roll, temp_quest, record);
    clrlines();
    char question[kGameTextSize];
    take_text(question, record.quest);
    show_question(question);
    take_text(string, record.answer);
    ox_store_text(temp_quest, question);
    con_ans();
    ask_reply();
    bool correct = reply_matches(ans, string);
    verdict(correct);
    pc::sleep(2);
    if (correct)
      right += 1;
    else
      wrong += 1;
    clrlines();
    if (questfile) std::fclose(questfile);
    questfile = nullptr;
  }
}

void con_ans() {
  if (rip_session()) {
    go(kRip.clue);
    blanks(kRip.clue_blanks);
    go(kRip.clue);
  } else {
    go(kAnsi.clue);
    blanks(kAnsi.clue_blanks);
    OxGotoXY(6, 16);
    OxSetColor(10, 8);
    OxPrintf("CLUE:");
    go(kAnsi.clue);
  }
  OxSetColor(3, 0);
  for (const char* p = string; *p; ++p) OxPutch(clue_character(static_cast<unsigned char>(*p)));
  OxPutch(' ');
}

void clrlines() {
  if (rip_session()) {
    OxGotoXY(6, 37);
    blanks(69);
    OxGotoXY(6, 39);
    blanks(69);
    OxGotoXY(6, 40);
    blanks(70);
  } else {
    for (int row = 20; row <= 22; ++row) {
      OxGotoXY(1, row);
      blanks(81);
    }
  }
}

bool reply_matches(const char* reply, const char* answer) {
  return same_text_ignoring_case(without_outer_blanks(reply), without_outer_blanks(answer));
}
