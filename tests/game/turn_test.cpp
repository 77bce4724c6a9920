// The pieces of a turn on the local screen: the clue and the answer check.
#include <string>

#include "tests/game/game_fixture.h"

namespace {

using game_test::GameTest;
using pc::testing::screen_attr;
using pc::testing::screen_row;

class Turn : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    local_session();
  }

  // The clue as row 17 shows it from column 6, up to the end of the row.
  std::string clue_for(const std::string& answer) {
    store_field(string, answer);
    con_ans();
    return screen_row(17).substr(5);
  }
};

TEST_F(Turn, ClueShowsLengthWordBreaksDigitsAndPunctuation) {
  struct Case {
    std::string answer, clue;
  };
  const Case cases[] = {
      {"", " "},
      {"Paris", "***** "},
      {"The Cure, 1984", "*** ****, #### "},
      {"A&B $5.00-x", "*&* $#.##-* "},
      {"rock 'n' roll?", "**** *** ***** "},
      {"Caf\x82 \xE1", "**** * "},  // code page 437 letters are hidden too
      {"R2-D2", "*#-*# "},
  };
  // Each case follows a longer clue, which must not show through.
  for (const Case& c : cases) {
    clue_for(std::string(57, 'x'));
    std::string shown = clue_for(c.answer);
    EXPECT_EQ(shown, c.clue + std::string(75 - c.clue.size(), ' ')) << "answer \"" << c.answer << "\"";
    EXPECT_EQ(screen_attr(17, 6), 0x03);
  }
}

TEST_F(Turn, ClueLabelBlinksAboveTheClue) {
  clue_for("Paris");
  EXPECT_EQ(screen_row(16).substr(5, 5), "CLUE:");
  for (int col = 6; col <= 10; ++col) EXPECT_EQ(screen_attr(16, col), 0x8A) << col;
}

TEST_F(Turn, ReplyMatchesUpToTheCaseOfLettersAndTheBlanksAroundIt) {
  struct Case {
    const char* reply;
    const char* answer;
    bool match;
  };
  const Case cases[] = {
      {"Paris", "Paris", true},
      {"pARIS", "Paris", true},
      {"NEW YORK", "new york", true},
      {"Paris ", "Paris", true},
      {" Paris", "Paris", true},
      {"  paris   ", "Paris", true},
      {"Paris", "Paris  ", true},  // a blank the editor stored after it
      {"   ", "Paris", false},
      {"Par is", "Paris", false},
      {"NewYork", "New York", false},
      {"New  York", "New York", false},
      {"", "Paris", false},
      {"", "", true},
      {"Pari", "Paris", false},
      {"\x82t\x82", "\x90T\x90", false},  // only A to Z fold
      {"1984", "1984", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reply_matches(c.reply, c.answer), c.match) << "\"" << c.reply << "\" / \"" << c.answer << "\"";
}

TEST_F(Turn, BlankLinesCoverTheThreeTurnRows) {
  for (int row = 19; row <= 22; ++row) {
    OxGotoXY(1, row);
    OxPrintf("%s", std::string(79, '#').c_str());
  }
  clrlines();
  EXPECT_EQ(screen_row(19), std::string(79, '#') + " ");
  for (int row = 20; row <= 22; ++row) EXPECT_EQ(screen_row(row), std::string(80, ' ')) << row;
}

}  // namespace
