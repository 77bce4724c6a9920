// The end of a run: the score appended to PLAYER.DAT, the list of all
// scores over the TRIVBULL.ANS backdrop, and the farewell.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/plural.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

using namespace pc::color;

constexpr char kScoreFile[] = "PLAYER.DAT";
constexpr int kRollsForScore = 20;
// The list fills rows 9 to 21 a page at a time; row 22 holds its prompt.
constexpr int kFirstListRow = 9;
constexpr int kLastListRow = 21;
// Each row of the list: the name, then the score.
constexpr int kNameColumn = 7, kNameColour = kYellow;
constexpr int kScoreColumn = 40, kScoreColour = kLightCyan;
constexpr Place kPagePrompt{3, 22};
constexpr int kPagePromptColour = kCyan;
// Too few rolls for a score: the message under the board.
constexpr Place kTooFewAnsi{1, 23}, kTooFewRip{15, 39};
constexpr int kTooFewColour = kLightRed;
constexpr Place kListQuestion{20, 12};
constexpr int kListQuestionColour = kYellow;
// The farewell, then the board's name.
constexpr int kFarewellColour = kLightMagenta, kBoardNameColour = kLightGreen;

// What fills up a torn record at the end of the file before the next
// record goes in. The torn record's last byte always comes from here, and
// a float whose last byte is 0xFF is no number or a negative one: the slot
// is never taken for a score.
constexpr uint8_t kTornRecordFill = 0xFF;

// The next record the list shows: whole and sound. A slot that is not (a
// torn record filled up, a damaged one) is passed by.
bool next_listed(FILE* file, player_struct& record) {
  while (read_player(file, record))
    if (sound_player(record)) return true;
  return false;
}

void list_row(int row, const player_struct& record) {
  OxGotoXY(kNameColumn, row);
  OxSetColor(kNameColour, kBlack);
  OxPrintf("%-31s", shown_player_name(record).c_str());
  OxGotoXY(kScoreColumn, row);
  OxSetColor(kScoreColour, kBlack);
  OxPrintf("%3.0f %%", record.score);
}

// A later page first takes the rows the page before it left filled.
void blank_row(int row) {
  OxGotoXY(kNameColumn, row);
  OxSetColor(kNameColour, kBlack);
  OxPrintf("%-31s", "");
  OxGotoXY(kScoreColumn, row);
  OxSetColor(kScoreColour, kBlack);
  OxPrintf("     ");
}

void wait_after_page() {
  OxSetColor(kPagePromptColour, kBlack);
  go(kPagePrompt);
  OxPrintf("Press any key to continue...");
  OxGetch();
}

}  // namespace

float run_score(float right_answers, float wrong_answers) {
  float total = right_answers + wrong_answers;
  float share = right_answers / total;
  float score = share * 100.0f;
  return score;
}

void write_scores() {
  if (numanswers < kRollsForScore) {
    go(rip_session() ? kTooFewRip : kTooFewAnsi);
    OxSetColor(kTooFewColour, kBlack);
    OxPrintf("You have not answered enough questions for a score!");
    pc::sleep(5);
    exit_game();
  }
  player_struct record{};
  store_field(record.player, field_text(OxUserName));
  record.score = run_score(right, wrong);
  uint8_t bytes[kPlayerRecordSize];
  encode_player(record, bytes);

  // Nodes that end their runs at the same moment each add a whole record
  // of their own; a full disk adds nothing rather than a torn record.
  pc::RecordAppend appended = pc::append_record(kScoreFile, bytes, sizeof bytes, kTornRecordFill);
  if (!appended.opened) {
    sysop_message("ERROR opening file!!!\n");
    return;
  }
  if (appended.torn_bytes)
    sysop_message("%s ended in a torn record of %s; the scores go on at the next whole record\n", kScoreFile,
                  counted(appended.torn_bytes, "byte").c_str());
  if (appended.error) sysop_message("ERROR writing file!!! %s; the score is not kept\n", std::strerror(appended.error));
}

void check_scores() {
  OxClrScr();
  OxSetColor(kListQuestionColour, kBlack);
  go(kListQuestion);
  OxPrintf("Would you like to see the high scores? Y/N ");
  int key = OxGetch();
  if (key == 'N' || key == 'n') exit_game();

  OxDisplayFile("TRIVBULL.ANS");
  FILE* file = pc::fopen(kScoreFile, "rb");
  if (!file) {
    sysop_message("ERROR opening file!!\n");
    exit_game();
  }
  player_struct record{};
  bool have = next_listed(file, record);
  for (bool first_page = true;; first_page = false) {
    int row = kFirstListRow;
    for (; have && row <= kLastListRow; ++row) {
      list_row(row, record);
      have = next_listed(file, record);
    }
    if (!first_page)
      for (; row <= kLastListRow; ++row) blank_row(row);
    wait_after_page();
    if (!have) break;
  }
  std::fclose(file);
  exit_game();
}

void exit_game() {
  OxClrScr();
  OxSetColor(kFarewellColour, kBlack);
  OxPrintf("We now return you to...");
  OxSetColor(kBoardNameColour, kBlack);
  OxPrintf("%s!\n", OxBBSName);
  pc::sleep(3);
  pc::exit(0);
}

void check_score_file() {
  // A look that does not make the file, so that a door directory is not
  // changed by it.
  if (int error = pc::appendable(kScoreFile)) sysop_message("%s cannot be appended to: %s\n", kScoreFile, std::strerror(error));
}
