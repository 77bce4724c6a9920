// Screen files: paging every 22 lines, the breakable form, RIP files, and
// files that are odd or missing. Shown in a local session and read off
// the local screen, at the moments the door waits at its prompt.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/door_console/door_fixture.h"

namespace {

using door_test::DoorSession;
using door_test::exit_code_of;
using door_test::now_ms;
using door_test::row_containing;
using door_test::trimmed_row;
using pc::testing::at_time;
using pc::testing::screen_row;
using pc::testing::script_key;

// kMore is also the tail of kBreak, so row_containing(kMore) finds either prompt. Tests that must
// tell them apart compare the whole row.
const std::string kMore = "<N>onstop or <ENTER> for more?";
const std::string kBreak = "<S>top, <N>onstop or <ENTER> for more?";

// Adds a directory of its own to the door session for the files a test displays. Keys and looks at
// the screen are scheduled in virtual time first, then the display call runs through them.
class FileDisplay : public DoorSession {
 protected:
  void SetUp() override {
    DoorSession::SetUp();
    // The process number keeps test programs running at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("qb_file_display_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    DoorSession::TearDown();
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    // Binary mode writes the CR LF pairs and Ctrl-Z bytes unchanged. The unnamed stream closes at
    // the end of this statement, so the file is complete before the door opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // "line 1\r\n" ... "line n\r\n", as a sysop's DOS editor writes them.
  std::string lines_file(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
    return write_file("LINES" + std::to_string(n) + ".ANS", text);
  }

  // Notes what rows 22 and 23 show at a moment of virtual time.
  void look_at(int64_t at_ms, std::string& row22, std::string& row23) {
    // Only schedules the look: the strings are filled while the door waits, so they must outlive
    // the display call. If the moment never comes they stay empty and the comparison fails.
    at_time(at_ms, [&row22, &row23] {
      row22 = trimmed_row(22);
      row23 = trimmed_row(23);
    });
  }

  std::filesystem::path dir_;
};

// One line short of a page. The clock moves only when the door waits, so a time of 0 proves there
// was no prompt.
TEST_F(FileDisplay, ShortFileShowsNoPrompt) {
  std::string path = lines_file(21);
  OxDisplayFile(path.c_str());
  EXPECT_EQ(now_ms(), 0);  // it never waited for a key
  EXPECT_EQ(trimmed_row(21), "line 21");
  EXPECT_EQ(row_containing(kMore), 0);
}

// The file ends exactly with the page and the prompt still comes. The x at 6000 must not end the
// wait, which the final time of at least 7000 shows.
TEST_F(FileDisplay, PromptFollowsTheTwentySecondLine) {
  std::string path = lines_file(22);
  std::string row22, row23;
  look_at(5000, row22, row23);
  script_key('x', 6000);   // ignored
  script_key('\r', 7000);
  OxDisplayFile(path.c_str());
  EXPECT_EQ(row22, "line 22");
  EXPECT_EQ(row23, kMore);
  EXPECT_GE(now_ms(), 7000);
  // The answer is erased with the prompt, and nothing was echoed.
  EXPECT_EQ(trimmed_row(23), "");
  EXPECT_EQ(UICursorColumn(), 1);
}

// Text scrolls within the top 23 rows: the line feed after a page's last line leaves that line on
// row 22 and the prompt on row 23.
TEST_F(FileDisplay, PagesAfterLines22And44) {
  std::string path = lines_file(50);
  std::string first22, first23, second22, second23;
  look_at(1000, first22, first23);
  script_key('\r', 2000);
  look_at(3000, second22, second23);
  script_key('\r', 4000);
  OxDisplayFile(path.c_str());
  EXPECT_EQ(first22, "line 22");
  EXPECT_EQ(first23, kMore);
  EXPECT_EQ(second22, "line 44");
  EXPECT_EQ(second23, kMore);
  EXPECT_LT(now_ms(), 5000);
  EXPECT_EQ(row_containing("line 50"), 22);
}

TEST_F(FileDisplay, NonstopAnswerShowsTheRestWithoutPausing) {
  std::string path = lines_file(50);
  script_key('n', 1000);
  // A second prompt would wait until the session timed out.
  EXPECT_EQ(exit_code_of([&] { OxDisplayFile(path.c_str()); }), -1);
  EXPECT_LT(now_ms(), 2000);
  EXPECT_EQ(row_containing("line 50"), 22);
  EXPECT_EQ(row_containing(kMore), 0);
}

TEST_F(FileDisplay, SpaceBreaksOffTheBreakableForm) {
  std::string path = lines_file(10);
  // A colour other than grey on black, so that the reset after the break can be seen.
  OxSetColor(12, 1);
  script_key(' ');
  OxDisplayBreakableFile(path.c_str());
  // One character was shown, then a new line; the colour is back to grey.
  EXPECT_EQ(trimmed_row(1), "l");
  EXPECT_EQ(UICursorRow(), 2);
  EXPECT_EQ(UICursorColumn(), 1);
  EXPECT_EQ(row_containing("line"), 0);
  EXPECT_EQ(OxGetForeground(), 7);
  EXPECT_EQ(OxGetBackground(), 0);
}

TEST_F(FileDisplay, OtherKeysDuringTheBreakableFormAreSwallowed) {
  std::string path = lines_file(10);
  script_key('q');
  OxDisplayBreakableFile(path.c_str());
  EXPECT_EQ(trimmed_row(10), "line 10");
  EXPECT_EQ(row_containing("q"), 0);
  // The key was taken from the queue and not merely passed over, so it cannot answer a later
  // question.
  EXPECT_EQ(OxKeyPressed(), 0);
}

// Unlike a break by the space bar, which moves to a new line, stopping here leaves the cursor at
// the start of the erased row 23.
TEST_F(FileDisplay, StopAtTheBreakablePromptErasesItWithoutANewLine) {
  std::string path = lines_file(30);
  std::string row22, row23;
  look_at(1000, row22, row23);
  script_key('s', 2000);
  OxDisplayBreakableFile(path.c_str());
  EXPECT_EQ(row22, "line 22");
  EXPECT_EQ(row23, kBreak);
  EXPECT_EQ(trimmed_row(23), "");
  EXPECT_EQ(row_containing("line 23"), 0);
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 1);
}

TEST_F(FileDisplay, BreakablePromptTakesEnterAndNonstop) {
  std::string path = lines_file(50);
  script_key('\r', 1000);
  script_key('N', 2000);
  EXPECT_EQ(exit_code_of([&] { OxDisplayBreakableFile(path.c_str()); }), -1);
  EXPECT_LT(now_ms(), 3000);
  EXPECT_EQ(row_containing("line 50"), 22);
}

// The Ctrl-Z, octal 032, ends the text even in the middle of a line, and the return before it
// leaves "here" untouched.
TEST_F(FileDisplay, TextModeDropsReturnsAndStopsAtCtrlZ) {
  std::string path = write_file("CTRLZ.ANS", "shown\r\nhere\r\032hidden\r\n");
  OxDisplayFile(path.c_str());
  EXPECT_EQ(trimmed_row(1), "shown");
  EXPECT_EQ(trimmed_row(2), "here");
  EXPECT_EQ(row_containing("hidden"), 0);
}

TEST_F(FileDisplay, NulBytesAndVeryLongLinesAreShownAsTheyAre) {
  // The length is given because a plain literal would end at the NUL.
  std::string text("a\0b", 3);
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('A' + i % 26);
  std::string path = write_file("ODD.ANS", text);
  OxDisplayFile(path.c_str());
  // 5003 characters wrap over 63 rows; the last 43 are on row 23.
  std::string tail;
  // 5003 is 62 full rows of 80 and 43 more. The last 43 letters run from index 4957, an R, to
  // 4999, an H. With no line feed in the file, the wrapped rows bring up no prompt.
  for (int i = 5000 - 43; i < 5000; ++i) tail += static_cast<char>('A' + i % 26);
  EXPECT_EQ(trimmed_row(23), tail);
  EXPECT_EQ(trimmed_row(24), "");

  // Clears the rows and moves the cursor home so that the second file starts on row 1.
  UIFill(1, 1, 23, 80, ' ', 7);
  UICursorMove(1, 1);
  OxDisplayFile(write_file("NUL.ANS", std::string("a\0b\n", 4)).c_str());
  // The NUL takes a cell of its own and is read back as a NUL, not as a blank.
  EXPECT_EQ(screen_row(1).substr(0, 3), std::string("a\0b", 3));
}

TEST_F(FileDisplay, MissingFilesAndDirectoriesShowNothing) {
  std::string missing = (dir_ / "NOSUCH.ANS").string();
  std::string directory = dir_.string();
  // A directory exists, yet it has no text to show; all three display calls must pass over it as
  // they do over a missing file.
  for (const std::string& name : {missing, directory, std::string()}) {
    OxDisplayFile(name.c_str());
    OxDisplayBreakableFile(name.c_str());
    OxDisplayRIPFile(name.c_str());
  }
  OxDisplayFile(nullptr);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(trimmed_row(row), "") << row;
  EXPECT_EQ(now_ms(), 0);
}

TEST_F(FileDisplay, RipFileIsSentWholeAfterTheParserSwitch) {
  door_test::ScriptedEmulator emulator;
  // Replaces the fixture's ANSI emulator for this test. The object is gone before TearDown, which
  // merely sets the pointer to null.
  Terminal = &emulator;
  std::string scene;
  // 30 lines are more than a page, so a prompt, if RIP files had one, would show in the stream and
  // in the clock.
  for (int i = 0; i < 30; ++i) scene += "!|L00001010\r\n";
  std::string path = write_file("BOARD.RIP", scene + "\032junk");
  OxDisplayRIPFile(path.c_str());
  // The emulator notes "<RIP>" before the first character it gets after the switch, so its place
  // at the front proves the order. Nothing from the Ctrl-Z on may follow.
  std::string expected = "<RIP>";
  for (int i = 0; i < 30; ++i) expected += "!|L00001010\r\n";
  EXPECT_EQ(emulator.stream, expected);
  EXPECT_EQ(now_ms(), 0);
}

}  // namespace
