// Scoring a run into PLAYER.DAT, the list of scores in pages, and the
// farewell, in a local session with scripted keys.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"
#include "tests/game/game_fixture.h"

namespace {

using game_test::exit_code_of;
using game_test::GameTest;
using game_test::player_bytes;
using game_test::trimmed_row;
using pc::testing::at_time;
using pc::testing::console_output;
using pc::testing::screen_attr;
using pc::testing::screen_row;
using pc::testing::script_key;

std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// A row of the list as the screen shows it, without its trailing blanks.
std::string list_row(const std::string& name, const std::string& score) {
  return std::string(6, ' ') + name + std::string(33 - name.size(), ' ') + score;
}

class Scores : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    local_session();
  }

  void play(int rolls, float right_answers, float wrong_answers) {
    numanswers = static_cast<int16_t>(rolls);
    right = right_answers;
    wrong = wrong_answers;
  }

  // A fresh session over a score file holding `bytes`, at the end of a run
  // of 14 right answers in 20 (70 %).
  void run_of_seventy_over(const std::string& bytes) {
    fresh_machine();
    local_session();
    write_file("PLAYER.DAT", bytes);
    play(20, 14, 6);
  }

  // Asks for the list of a file that fills less than a page: it shows
  // these rows from row 9 on, and nothing below them.
  void expect_list(const std::vector<std::string>& rows) {
    at_time(900, [rows] {
      for (size_t i = 0; i <= rows.size(); ++i)
        EXPECT_EQ(trimmed_row(9 + static_cast<int>(i)), i < rows.size() ? rows[i] : "") << "row " << 9 + i;
    });
    script_key('y', 500);
    script_key(' ', 1000);
    EXPECT_EQ(exit_code_of(check_scores), 0);
  }
};

TEST_F(Scores, RecordIsNameAndLittleEndianSingle) {
  struct Case {
    float right, wrong;
    std::string score_bytes;
  };
  const Case cases[] = {
      {14, 7, bytes_of({0x56, 0x55, 0x85, 0x42})},  // 66.66667
      {14, 6, bytes_of({0x00, 0x00, 0x8C, 0x42})},  // 70
      {0, 20, bytes_of({0x00, 0x00, 0x00, 0x00})},
      {25, 0, bytes_of({0x00, 0x00, 0xC8, 0x42})},  // 100
  };
  std::string expected;
  for (const Case& c : cases) {
    play(static_cast<int>(c.right + c.wrong), c.right, c.wrong);
    write_scores();
    expected += "John Doe" + std::string(23, '\0') + c.score_bytes;
  }
  EXPECT_EQ(read_file("PLAYER.DAT"), expected);
  EXPECT_EQ(console_output(), "");
}

TEST_F(Scores, LongNameIsCutToThirtyCharacters) {
  ox_store_text(OxUserName, "Bartholomew Maximilian Fitzgerald-Worthington III");
  play(20, 20, 0);
  write_scores();
  std::string record = read_file("PLAYER.DAT");
  ASSERT_EQ(record.size(), 35u);
  EXPECT_EQ(record.substr(0, 31), std::string("Bartholomew Maximilian Fitzger") + '\0');
}

TEST_F(Scores, NineteenRollsEarnNoScore) {
  play(19, 19, 0);
  int code = exit_code_of(write_scores);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "PLAYER.DAT"));
  EXPECT_EQ(trimmed_row(1), "We now return you to...Quorbit Test BBS!");
  // Five seconds for the message, three for the farewell.
  EXPECT_GE(pc::now_ms(), 8000);
}

TEST_F(Scores, ShortRunMessageStandsOnRowTwentyThree) {
  play(3, 2, 1);
  at_time(1000, [] {
    EXPECT_EQ(trimmed_row(23), "You have not answered enough questions for a score!");
    EXPECT_EQ(screen_attr(23, 1), 0x0C);
  });
  EXPECT_EQ(exit_code_of(write_scores), 0);
}

TEST_F(Scores, ScoreFileThatCannotBeOpenedIsReportedToTheSysopOnly) {
  std::filesystem::create_directory(dir / "PLAYER.DAT");
  play(20, 10, 10);
  write_scores();
  EXPECT_EQ(console_output(), "ERROR opening file!!!\n");
  std::filesystem::remove(dir / "PLAYER.DAT");

  // With no score file to list, the farewell follows the question.
  script_key('y');
  EXPECT_EQ(exit_code_of(check_scores), 0);
  EXPECT_EQ(console_output(), "ERROR opening file!!!\nERROR opening file!!\n");
  EXPECT_EQ(trimmed_row(1), "We now return you to...Quorbit Test BBS!");
}

TEST_F(Scores, NoAtTheListQuestionGoesStraightToTheFarewell) {
  for (int key : {'n', 'N'}) {
    fresh_machine();
    local_session();
    write_file("PLAYER.DAT", player_bytes("Ann Other", 50));
    write_file("TRIVBULL.ANS", "BACKDROP\r\n");
    at_time(500, [] { EXPECT_EQ(trimmed_row(12), std::string(19, ' ') + "Would you like to see the high scores? Y/N"); });
    script_key(key, 1000);
    EXPECT_EQ(exit_code_of(check_scores), 0);
    EXPECT_EQ(trimmed_row(1), "We now return you to...Quorbit Test BBS!");
    EXPECT_EQ(pc::now_ms(), 4000);  // the key at 1 s, three seconds of farewell
  }
}

TEST_F(Scores, ListShowsEveryRecordInPagesOfThirteen) {
  std::string file;
  auto score_of = [](int i) { return static_cast<float>(i * 3.7); };
  for (int i = 0; i < 27; ++i) file += player_bytes("Player " + std::to_string(i), score_of(i));
  write_file("PLAYER.DAT", file);
  write_file("TRIVBULL.ANS", "\033[2J\033[1;30HHALL OF FAME\r\n");

  auto row_of = [score_of](int i) {
    char score[8];
    std::snprintf(score, sizeof score, "%3.0f %%", static_cast<double>(score_of(i)));
    return list_row("Player " + std::to_string(i), score);
  };
  // Each page is shown until its key comes, at 2, 4 and 6 seconds.
  auto key_ms = [](int page) { return 2000 * (page + 1); };
  for (int page = 0; page < 3; ++page) {
    at_time(key_ms(page) - 100, [page, row_of] {
      EXPECT_EQ(trimmed_row(1), std::string(29, ' ') + "HALL OF FAME") << "page " << page;
      for (int row = 9; row <= 21; ++row) {
        int i = page * 13 + row - 9;
        EXPECT_EQ(trimmed_row(row), i < 27 ? row_of(i) : "") << "page " << page << " row " << row;
      }
      EXPECT_EQ(trimmed_row(22), "  Press any key to continue...") << "page " << page;
      EXPECT_EQ(screen_attr(9, 7), 0x0E);
      EXPECT_EQ(screen_attr(9, 40), 0x0B);
      EXPECT_EQ(screen_attr(22, 3), 0x03);
    });
  }
  script_key('y', 500);
  for (int page = 0; page < 3; ++page) script_key(' ', key_ms(page));
  EXPECT_EQ(exit_code_of(check_scores), 0);
  EXPECT_EQ(pc::now_ms(), 9000);
  EXPECT_EQ(trimmed_row(1), "We now return you to...Quorbit Test BBS!");
}

TEST_F(Scores, EmptyListStillAsksForAKey) {
  write_file("PLAYER.DAT", "");
  write_file("TRIVBULL.ANS", "\033[2J");
  at_time(900, [] {
    for (int row = 9; row <= 21; ++row) EXPECT_EQ(trimmed_row(row), "") << row;
    EXPECT_EQ(trimmed_row(22), "  Press any key to continue...");
  });
  script_key('Y', 500);
  script_key('x', 1000);
  EXPECT_EQ(exit_code_of(check_scores), 0);
  EXPECT_EQ(pc::now_ms(), 4000);
}

TEST_F(Scores, ListShowsOddRecordsSafely) {
  std::string file = player_bytes("Ends\033[2J here", 12.4f);
  file += std::string(31, 'N') + bytes_of({0x00, 0x00, 0xC8, 0x42});  // no zero in the name
  file += player_bytes("Cut off", 1);
  file.resize(file.size() - 3);  // not a whole record: not listed
  write_file("PLAYER.DAT", file);
  expect_list({list_row("Ends [2J here", " 12 %"), list_row(std::string(31, 'N'), "100 %")});
}

// A torn record at the end (a node that died writing it, a full disk) is
// filled up so that the new record and every later one stand at whole
// records; it is never cut, for another node may be writing it now.
TEST_F(Scores, ATornScoreFileIsFilledUpToAWholeRecordAndTheSysopTold) {
  const std::string whole = player_bytes("Ann Other", 50) + player_bytes("Bob Other", 75);
  struct Case {
    const char* what;
    size_t torn;  // bytes of the torn record
    const char* said;
  } cases[] = {{"a name cut short", 10, "10 bytes"},
               {"the score cut short", 33, "33 bytes"},
               {"one byte short", 34, "34 bytes"},
               {"one byte of a record", 1, "1 byte"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_of_seventy_over(whole + player_bytes("Cy Torn", 90).substr(0, c.torn));
    write_file("TRIVBULL.ANS", "\033[2J");
    write_scores();
    EXPECT_EQ(console_output(), std::string("PLAYER.DAT ended in a torn record of ") + c.said +
                                    "; the scores go on at the next whole record\n");
    EXPECT_EQ(read_file("PLAYER.DAT"), whole + player_bytes("Cy Torn", 90).substr(0, c.torn) +
                                           std::string(kPlayerRecordSize - c.torn, '\xFF') +
                                           player_bytes("John Doe", 70));
    // The list shows the whole records only.
    expect_list({list_row("Ann Other", " 50 %"), list_row("Bob Other", " 75 %"), list_row("John Doe", " 70 %")});
  }
}

// A write the disk cuts short is taken back: the file keeps its whole
// records and nothing torn, and the sysop is told.
TEST_F(Scores, AScoreTheDiskCannotTakeLeavesTheFileWhole) {
  const std::string before = player_bytes("Ann Other", 50) + player_bytes("Bob Other", 75);
  struct Case {
    size_t room;  // bytes the limit leaves
    const char* reason;
  } cases[] = {
      {0, "File too large"},
      // A write cut short gives no reason; a full disk is what cuts one.
      {10, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    run_of_seventy_over(before);
    {
      FileSizeLimit full(before.size() + c.room);
      write_scores();
    }
    EXPECT_EQ(console_output(), std::string("ERROR writing file!!! ") + c.reason + "; the score is not kept\n");
    EXPECT_EQ(read_file("PLAYER.DAT"), before);
  }
}

// Nodes that end their runs together all append to one score file.
TEST_F(Scores, FiftyProcessesAppendingAtOnceKeepEveryRecordWhole) {
  constexpr int kNodes = 50;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      char go;
      // All wait at the gate until the parent opens it at once.
      if (::read(gate[0], &go, 1) != 0) ::_exit(2);
      char name[32];
      std::snprintf(name, sizeof name, "Caller of node %02d", node);
      ox_store_text(OxUserName, name);
      play(20 + node, static_cast<float>(node % 21), static_cast<float>(20 - node % 21));
      write_scores();
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string file = read_file("PLAYER.DAT");
  ASSERT_EQ(file.size(), kNodes * kPlayerRecordSize);
  std::map<std::string, std::string> seen;
  for (size_t at = 0; at < file.size(); at += kPlayerRecordSize) {
    std::string record = file.substr(at, kPlayerRecordSize);
    std::string name(record.c_str());
    seen[name] = record;
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kNodes));
  for (int node = 0; node < kNodes; ++node) {
    char name[32];
    std::snprintf(name, sizeof name, "Caller of node %02d", node);
    float r = static_cast<float>(node % 21);
    EXPECT_EQ(seen[name], player_bytes(name, run_score(r, 20 - r))) << name;
  }
}

}  // namespace
