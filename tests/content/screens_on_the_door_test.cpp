// The shipped screens shown by the door's own file display on its own ANSI
// emulator: the picture must come up whole, without a page prompt and
// without scrolling the text area, and leave blank the cells the game
// writes into next.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/emulator.h"
#include "console/multitasker.h"
#include "console/ui.h"
#include "door/door.h"
#include "pc/testing.h"
#include "tests/reset_program.h"

namespace {

const std::string kScreens = QB_SOURCE_DIR "/data/screens/";

struct Place {
  int row, first, last;
  const char* what;
};

struct ScreenCase {
  const char* file;
  std::vector<Place> blank;
  // Rows whose first and last cells must hold a frame's corners, so that a
  // scroll or a lost row shows.
  std::vector<int> framed_rows;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.file; }

const std::vector<ScreenCase> kCases = {
    {"WELCOME.ANS", {}, {4, 22}},
    {"BOARD.ANS",
     {{9, 6, 32, "name and counts"},
      {12, 20, 20, "cursor rest place"},
      {10, 40, 47, "category block"},
      {11, 40, 47, "category block"},
      {12, 40, 47, "category block"},
      {13, 40, 47, "category block"},
      {16, 6, 10, "CLUE: label"},
      {17, 6, 63, "clue"},
      {20, 1, 80, "question"},
      {21, 1, 80, "question, second line"},
      {22, 1, 80, "roll prompt, reply, verdict"},
      {23, 1, 51, "long reply or verdict, short-run message"}},
     {1, 19}},
    {"TRIVBULL.ANS",
     {{9, 7, 44, "list"},  {10, 7, 44, "list"}, {11, 7, 44, "list"}, {12, 7, 44, "list"},
      {13, 7, 44, "list"}, {14, 7, 44, "list"}, {15, 7, 44, "list"}, {16, 7, 44, "list"},
      {17, 7, 44, "list"}, {18, 7, 44, "list"}, {19, 7, 44, "list"}, {20, 7, 44, "list"},
      {21, 7, 44, "list"}, {22, 3, 30, "closing prompt"}},
     {1, 22}},
};

class ShippedScreens : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    reset_program();
    detect_multitasker();
    UIInitialize();
    UIFore = 7;
    UIBack = 0;
    UIFill(1, 1, 23, 80, 'X', 0x1E);  // what an earlier screen left
    UIFill(24, 1, 25, 80, 'S', 0x70);  // the status line's rows
    UICursorMove(1, 1);
    ansi_ = std::make_unique<OXANSIEMULATORCLASS>();
    Terminal = ansi_.get();
  }
  void TearDown() override { Terminal = nullptr; }

  // Shows the file as the game does and says whether the program went on.
  bool display(const char* file) {
    return pc::testing::exit_code_of([&] { OxDisplayFile((kScreens + file).c_str()); }) == -1;
  }

  std::unique_ptr<OXANSIEMULATORCLASS> ansi_;
};

TEST_P(ShippedScreens, ComeUpWholeAndLeaveTheGamesPlacesBlank) {
  const ScreenCase& c = GetParam();
  const bool welcome = std::string(c.file) == "WELCOME.ANS";
  if (welcome) {
    // The game clears the screen and writes its title and credits first.
    OxClrScr();
    OxPuts("Quorbit 3.0\n");
    OxPuts("first credit line\n");
    OxPuts("second credit line\n");
  }
  const std::string status[2] = {pc::testing::screen_row(24), pc::testing::screen_row(25)};
  ASSERT_TRUE(display(c.file)) << "the display waited at a page prompt until the program ended";

  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(pc::testing::screen_row(r).find("onstop or <ENTER>"), std::string::npos) << "row " << r;
  for (int r = 24; r <= 25; ++r)
    EXPECT_EQ(pc::testing::screen_row(r), status[r - 24]) << "status row " << r << " written over";
  for (int r = 1; r <= 23; ++r)
    EXPECT_EQ(pc::testing::screen_row(r).find('X'), std::string::npos)
        << "row " << r << " keeps what was there before the picture";
  for (int r : c.framed_rows) {
    std::string row = pc::testing::screen_row(r);
    EXPECT_TRUE((row.front() == '\xC9' && row.back() == '\xBB') || (row.front() == '\xC8' && row.back() == '\xBC'))
        << "row " << r << " is not the frame's edge: the picture moved";
  }
  if (welcome) {
    EXPECT_EQ(pc::testing::screen_row(1).substr(0, 11), "Quorbit 3.0");
    EXPECT_EQ(pc::testing::screen_row(2).substr(0, 17), "first credit line");
    EXPECT_EQ(pc::testing::screen_row(3).substr(0, 18), "second credit line");
  }
  for (const Place& p : c.blank) {
    std::string row = pc::testing::screen_row(p.row);
    for (int col = p.first; col <= p.last; ++col) {
      EXPECT_EQ(row[col - 1], ' ') << p.what << " at row " << p.row << ", column " << col;
      EXPECT_EQ(pc::testing::screen_attr(p.row, col) & 0x70, 0)
          << p.what << " at row " << p.row << ", column " << col << " has a background";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ShippedScreens, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
