// quordoor's entry, the welcome and board screens and the endless turn:
// score line, roll, draw, question, clue, reply, verdict, count.
#include <cassert>
#include <cstring>
#include <string_view>

#include "common/questions.h"
#include "common/version.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/hardware.h"
#include "pc/pc.h"

float right = 0;
float wrong = 0;
int16_t numanswers = 0;
int16_t roll = 0;
char temp_quest[kGameTextSize];
char string[kGameTextSize];
char ans[kGameTextSize];
// The turn keeps its texts with ox_store_text, which fills a field of the
// session record's size.
static_assert(kGameTextSize >= kOxTextSize);

namespace {

using namespace pc::color;

// A run of blanks written over a line of the turn screen.
struct Blanks {
  Place at;
  int count;
};
// Where the turn writes, in one layout. The ANSI layout's labels have
// places of their own below; the RIP layout's window has none. The
// colours, the same in both layouts but for the question's, follow.
struct Layout {
  Place name, right, wrong, rest, question, clue, reply, verdict;
  int clue_blanks;
  Blanks turn_lines[3];  // what clrlines blanks
};
constexpr Layout kAnsi{{6, 9},  {22, 9},  {29, 9},  {20, 12}, {1, 20}, {6, 17}, {9, 22}, {1, 22}, 58,
                       {{{1, 20}, 81}, {{1, 21}, 81}, {{1, 22}, 81}}};
constexpr Layout kRip{{8, 16}, {21, 16}, {28, 16}, {7, 39}, {6, 37}, {8, 28}, {6, 39}, {7, 40}, 36,
                      {{{6, 37}, 69}, {{6, 39}, 69}, {{6, 40}, 70}}};
// The ANSI layout's labels.
constexpr Place kQuestionLabel = kAnsi.question;
constexpr Place kClueLabel{6, 16};
constexpr Place kAnswerLabel = kAnsi.verdict;

// The colours of the score line and the turn's texts.
constexpr int kNameColour = kLightCyan;
constexpr int kRightColour = kLightBlue;
constexpr int kWrongColour = kLightRed;
constexpr int kQuestionLabelColour = kGreen;
constexpr int kQuestionColourAnsi = kLightCyan;
constexpr int kQuestionColourRip = kGreen;
// Background 8 sets the blink bit: the label blinks.
constexpr int kClueLabelColour = kLightGreen, kClueLabelBackground = kDarkGrey;
constexpr int kAnswerLabelColour = kLightBlue;
// The clue and the caller's reply.
constexpr int kEntryColour = kCyan;
constexpr int kCorrectColour = kYellow;
constexpr int kIncorrectColour = kLightRed;
// The welcome screen's three lines.
constexpr int kTitleColour = kLightBlue;
constexpr int kCreditColour = kYellow;
constexpr int kBannerColour = kGreen;

const Layout& layout() { return rip_session() ? kRip : kAnsi; }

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
  OxSetColor(kNameColour, kBlack);
  OxPrintf("%s", OxUserFirstName);
  go(l.right);
  OxSetColor(kRightColour, kBlack);
  OxPrintf("%3.0f ", right);
  go(l.wrong);
  OxSetColor(kWrongColour, kBlack);
  OxPrintf("%3.0f ", wrong);
  go(l.rest);
}

void show_question(const char* question) {
  if (rip_session()) {
    go(kRip.question);
    OxSetColor(kQuestionColourRip, kBlack);
  } else {
    go(kQuestionLabel);
    OxSetColor(kQuestionLabelColour, kBlack);
    OxPrintf("Question: ");
    OxSetColor(kQuestionColourAnsi, kBlack);
  }
  OxPrintf("%s", question);
}

void ask_reply() {
  if (rip_session()) {
    go(kRip.reply);
  } else {
    OxSetColor(kAnswerLabelColour, kBlack);
    go(kAnswerLabel);
    OxPrintf("Answer: ");
    go(kAnsi.reply);
  }
  OxSetColor(kEntryColour, kBlack);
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
  OxSetColor(correct ? kCorrectColour : kIncorrectColour, kBlack);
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

void go(Place p) {
  assert(p.column >= 1 && p.row >= 1);
  OxGotoXY(p.column, p.row);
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
  OxSetColor(kTitleColour, kBlack);
  OxClrScr();
  OxPrintf("Quorbit " QUORBIT_VERSION "\n");
  OxSetColor(kCreditColour, kBlack);
  OxPrintf("A trivia door: roll the die, answer the question, beat the list.\n");
  OxSetColor(kBannerColour, kBlack);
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
    // The category file stays open to the turn's end.
    assert(questfile != nullptr);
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
  const Layout& l = layout();
  go(l.clue);
  blanks(l.clue_blanks);
  if (!rip_session()) {
    go(kClueLabel);
    OxSetColor(kClueLabelColour, kClueLabelBackground);
    OxPrintf("CLUE:");
  }
  go(l.clue);
  OxSetColor(kEntryColour, kBlack);
  for (const char* p = string; *p; ++p) OxPutch(clue_character(static_cast<unsigned char>(*p)));
  OxPutch(' ');
}

void clrlines() {
  for (const Blanks& line : layout().turn_lines) {
    go(line.at);
    blanks(line.count);
  }
}

bool reply_matches(const char* reply, const char* answer) {
  return same_text_ignoring_case(without_outer_blanks(reply), without_outer_blanks(answer));
}
