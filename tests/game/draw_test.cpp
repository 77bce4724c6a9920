// The question draw over fixture category files with a fixed random
// sequence: its reach, the repeat test, and files too short or empty.
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace {

using game_test::GameTest;
using game_test::number_of;
using game_test::numbered;
using game_test::Question;
using pc::testing::console_output;

// The smallest draw r for which (r * n) / 32768 is `value`.
int draw_for(int n, int value) { return (value * 32768 + n - 1) / n; }

constexpr char kUnable[] = "Unable to read file!!";

class QuestionDraw : public GameTest {
 protected:
  // The base SetUp goes first: it makes the directory and resets the session, which would wipe out
  // a session built before it.
  void SetUp() override {
    GameTest::SetUp();
    local_session();
  }

  // The record the draw yields for this sequence and previous question.
  std::string drawn(const std::vector<int>& sequence, const std::string& previous,
                    int category = 1) {
    // Set anew on each call, so every draw starts at the first number of its own sequence.
    fix_random_sequence(sequence);
    questions_struct record{};
    draw_question(category, previous.c_str(), record);
    // The draw leaves the category file open in questfile, and TearDown closes it. An ASSERT
    // cannot stand here, as the function returns a value.
    EXPECT_NE(questfile, nullptr);
    return std::string(field_text(record.quest));
  }

  // Searches all output since the machine was last reset, so one report also counts for every
  // later draw until then.
  bool unable_reported() { return console_output().find(kUnable) != std::string::npos; }
};

TEST_F(QuestionDraw, FirstDrawReachesRecordsZeroToFiftyAlike) {
  write_category(1, numbered("Blue", 200));
  std::vector<int> hits(200, 0);
  for (int r = 0; r < 32768; ++r) {
    int n = number_of(drawn({r}, ""));
    // number_of gives -1 for a text without a number; stopping here and at the next line keeps the
    // index into hits in range.
    ASSERT_GE(n, 0) << r;
    ASSERT_LE(n, 50) << "r " << r;
    ++hits[static_cast<size_t>(n)];
  }
  // 32768 = 51 * 642 + 26, so 26 of the 51 records are hit 643 times and the other 25 are hit 642
  // times.
  for (int n = 0; n <= 50; ++n) EXPECT_TRUE(hits[n] == 642 || hits[n] == 643) << n << ": " << hits[n];
  EXPECT_FALSE(unable_reported());
}

TEST_F(QuestionDraw, RepeatOfThePreviousQuestionDrawsOnFromAfterIt) {
  std::vector<Question> file = numbered("Blue", 200);
  file[7].quest = "Same text";
  file[8].quest = "same TEXT";
  write_category(1, file);
  struct Case {
    std::vector<int> sequence;
    std::string previous, expected;
  };
  // After a repeat at record p, a second draw of d lands on p + 1 + d: previous 3 and draw 10 give
  // 3 + 1 + 10 = 14. Case is ignored, but the whole text must match, so "Same tex" does not rule
  // out "Same text".
  const Case cases[] = {
      {{32767, 32767}, "", "Blue question 50"},
      // The farthest a second draw reaches: 50 + 1 + 50.
      {{32767, 32767}, "Blue question 50", "Blue question 101"},
      {{32767, 32767}, "BLUE QUESTION 50", "Blue question 101"},
      {{draw_for(51, 3), 0}, "Blue question 3", "Blue question 4"},
      {{draw_for(51, 3), draw_for(51, 10)}, "Blue question 3", "Blue question 14"},
      // Texts are compared, not record numbers: both equal texts go.
      {{draw_for(51, 7), 0, 0}, "SAME text", "Blue question 9"},
      {{draw_for(51, 7)}, "Same tex", "Same text"},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn(c.sequence, c.previous), c.expected) << c.previous;
  EXPECT_FALSE(unable_reported());
}

TEST_F(QuestionDraw, ShortFileGoesOnFromItsStartAndSaysSo) {
  struct Case {
    int records;
    std::vector<int> sequence;
    std::string previous, expected;
    bool reported;
  };
  // A position past the end comes round to the start, as often as needed: 50 in 10 records gives
  // 0, and 50 + 1 + 50 = 101 in 60 records gives 41. Only passing the end is reported, so record
  // 50 of 51 is not.
  const Case cases[] = {
      {51, {32767}, "", "Blue question 50", false},
      {10, {32767}, "", "Blue question 0", true},
      {10, {draw_for(51, 9)}, "", "Blue question 9", false},
      {60, {32767, 32767}, "Blue question 50", "Blue question 41", true},
      {1, {32767}, "", "Blue question 0", true},
  };
  for (const Case& c : cases) {
    // Clears the console output, or the report of one case would still be found in the next.
    fresh_machine();
    local_session();
    write_category(1, numbered("Blue", c.records));
    EXPECT_EQ(drawn(c.sequence, c.previous), c.expected) << c.records << " records";
    EXPECT_EQ(unable_reported(), c.reported) << c.records << " records";
  }
}

TEST_F(QuestionDraw, PartialRecordAtTheEndIsNeverRead) {
  std::string bytes = game_test::category_bytes(numbered("Blue", 52));
  // Leaves 51 whole records and 100 bytes of the 52nd.
  bytes.resize(51 * kQuestionRecordSize + 100);
  write_file("BLUE.DAT", bytes);
  EXPECT_EQ(drawn({32767}, ""), "Blue question 50");
  // 101 comes round to 101 - 51 = 50, the previous question once more, so the draw has to go on to
  // 0. Were the torn record counted, 101 - 52 would give 49 instead.
  EXPECT_EQ(drawn({32767, 32767}, "Blue question 50"), "Blue question 0");
  EXPECT_TRUE(unable_reported());
}

TEST_F(QuestionDraw, FileOfNothingButThePreviousQuestionStillEnds) {
  write_category(1, {{"Only one", "a"}, {"ONLY ONE", "b"}, {"only one", "c"}});
  // Every record repeats the previous question, so any of the three will do; what matters is that
  // the draw returns at all.
  std::string got = drawn({0, 32767, 16384}, "Only One");
  EXPECT_TRUE(got == "Only one" || got == "ONLY ONE" || got == "only one") << got;
  EXPECT_TRUE(unable_reported());
  // With one other question among them, the draw finds it.
  write_category(1, {{"Only one", "a"}, {"Only one", "b"}, {"Another", "c"}, {"only one", "d"}});
  EXPECT_EQ(drawn({0}, "only one"), "Another");
}

TEST_F(QuestionDraw, CategoryNumberPicksItsFile) {
  const char* stems[] = {"Blue", "Magenta", "Yellow", "Brown", "Green", "Red"};
  // With 51 records each, no draw passes the end of a file.
  for (int c = 1; c <= 6; ++c) write_category(c, numbered(stems[c - 1], 51));
  for (int c = 1; c <= 6; ++c)
    EXPECT_EQ(drawn({draw_for(51, c)}, "", c), std::string(stems[c - 1]) + " question " + std::to_string(c));
}

// A file that holds no whole record ends the game as a missing one does:
// the farewell, and the caller is handed back.
TEST_F(QuestionDraw, EmptyOrMissingFileEndsWithTheFarewell) {
  struct Case {
    const char* name;
    std::string bytes;
    // Tells an empty file from a missing one, as both have no bytes.
    bool create;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", true, "Unable to read file!!\n"},
      {"short of a record", std::string(166, 'q'), true, "Unable to read file!!\n"},
      {"missing", "", false, "*** Read error - ensure the file exists ***\n"},
  };
  for (const Case& c : cases) {
    fresh_machine();
    local_session();
    // A fresh machine keeps the same directory, so the file of the case before is still there.
    std::filesystem::remove(dir / "YELLOW.DAT");
    if (c.create) write_file("YELLOW.DAT", c.bytes);
    questions_struct record{};
    // The draw ends the program here instead of returning, so the exit is caught and its code
    // handed back.
    int code = game_test::exit_code_of([&] { draw_question(3, "", record); });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(console_output(), c.message) << c.name;
    EXPECT_EQ(game_test::trimmed_row(1), "We now return you to...Quorbit Test BBS!") << c.name;
    // The file must not stay open on the way out, even where it was opened and found too short.
    EXPECT_EQ(questfile, nullptr) << c.name;
  }
}

}  // namespace
