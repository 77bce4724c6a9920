// Whole runs of quordoor as a BBS starts it: DOOR.CFG and the caller's
// DOOR.SYS, a scripted caller on COM1 who waits for each prompt, looks at
// the screen and answers, and the virtual clock for every pause.
#include <functional>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace {

using game_test::exit_code_of;
using game_test::GameTest;
using game_test::number_of;
using game_test::numbered;
using game_test::player_bytes;
using game_test::trimmed_row;
using pc::testing::CallerLine;
using pc::testing::screen_attr;
using pc::testing::screen_row;

// The index is the category number less one, as in kColours, so category 4 has the stem Brown and
// the die drawn in attribute 6.
const char* const kStems[] = {"Blue", "Magenta", "Yellow", "Brown", "Green", "Red"};
const int kColours[] = {9, 13, 14, 6, 2, 12};

// The smallest draw r for which (r * n) / 32768 is `value`.
int draw_for(int n, int value) { return (value * 32768 + n - 1) / n; }

// Counts occurrences that do not overlap, since the search goes on behind the part just found. The
// part must not be empty, or the search would stay in place.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A row of the score list without its trailing blanks.
std::string list_row(const std::string& name, int score) {
  // Name and padding fill columns 7 to 39, so the score starts at column 40; a score of 67 gives "
  // 67 %". The name may have at most 33 characters, because the subtraction is unsigned.
  char s[8];
  std::snprintf(s, sizeof s, "%3d %%", score);
  return std::string(6, ' ') + name + std::string(33 - name.size(), ' ') + s;
}

// Right-aligned in three places with a blank behind, so 7 gives "  7 " and 14 gives " 14 ". Counts
// up to 999 stay four characters wide, which is the width the screen checks cut out.
std::string counter(float value) {
  char s[16];
  std::snprintf(s, sizeof s, "%3.0f ", static_cast<double>(value));
  return s;
}

// A caller who waits for each prompt in turn to reach the line, then does
// what the step says (look at the screen, decide) and types its reply.
// The prompts are awaited in the order given.
class ScriptedCaller {
 public:
  explicit ScriptedCaller(CallerLine& line) : line_(line) {}

  // Steps are used up in the order they are added. A prompt that returns needs one step for each
  // time it is to be answered.
  void on(const std::string& prompt, std::function<std::string()> reply) {
    steps_.push_back({prompt, std::move(reply)});
  }
  // The text is copied into the lambda, because the reply is fetched long after the argument is
  // gone.
  void on(const std::string& prompt, const std::string& reply) {
    on(prompt, [reply] { return reply; });
  }
  void start() { arm(); }
  // Zero after a run means that the whole script was played. Tests check this because expectations
  // inside a step that was not reached would go unnoticed.
  size_t steps_left() const { return steps_.size() - next_; }

 private:
  struct Step {
    std::string prompt;
    std::function<std::string()> reply;
  };

  // Looks again 20 ms later on the virtual clock. The callback holds this object's address, so the
  // object must outlive any look still pending.
  void arm() {
    pc::testing::at_time(pc::now_ms() + 20, [this] { look(); });
  }
  // Handles at most one prompt per look and then arms the next. Once the steps are used up it
  // returns without arming, which ends the polling.
  void look() {
    if (next_ == steps_.size()) return;
    const Step& step = steps_[next_];
    size_t at = line_.sent().find(step.prompt, from_);
    if (at != std::string::npos) {
      // The search position moves behind the prompt, so text already answered cannot satisfy a
      // later step that waits for the same words. The reply runs while `step` still refers into
      // steps_, so a reply must not add steps.
      from_ = at + step.prompt.size();
      ++next_;
      line_.type(step.reply());
    }
    arm();
  }

  CallerLine& line_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  // Offset in the sent text just behind the last prompt matched.
  size_t from_ = 0;
};

// Runs game_main against files in the test directory. A test writes the board's files with bbs(),
// fixes the random draws, starts a ScriptedCaller and then calls run_quordoor().
class WholeGame : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    caller = &pc::testing::attach_caller(1);
    // 120 questions are more than the 51 a turn draws from, so each draw finds its record.
    for (int c = 1; c <= 6; ++c) write_category(c, numbered(kStems[c - 1], 120));
  }

  // A GAP board: DOOR.CFG here, John Doe's DOOR.SYS in C:\NODE1.
  void bbs(const std::string& emulation, const std::string& graphics = "GR") {
    write_file("DOOR.CFG", "GAP\r\nC:\\NODE1\r\nQuorbit Test BBS\r\nSam Sysop\r\n0\r\n0\r\n" + emulation + "\r\n");
    // Lines that a test does not care about hold "0". The indexes count from 0, so lines[9] is the
    // tenth line of DOOR.SYS.
    std::vector<std::string> lines(36, "0");
    lines[0] = "COM1:";
    lines[1] = "2400";
    lines[3] = "1";
    lines[9] = "John Doe";
    lines[10] = "Springfield, IL";
    lines[18] = "59";
    lines[19] = graphics;
    std::string sys;
    for (const std::string& l : lines) sys += l + "\r\n";
    std::filesystem::create_directories(dir / "NODE1");
    write_file("NODE1/DOOR.SYS", sys);
  }

  int run_quordoor() {
    // The arguments are arrays because argv needs writable char pointers, and static so that the
    // lambda can use argv without a capture.
    static char program[] = "QUORDOOR.EXE";
    static char config[] = "DOOR.CFG";
    static char* argv[] = {program, config, nullptr};
    return exit_code_of([] { game_main(2, argv); });
  }

  const std::string& sent() { return caller->sent(); }

  CallerLine* caller = nullptr;
};

// How the caller answers each of the 21 questions: R right as stored, U
// right in other letter case, T right with blanks before and after, and
// the wrong kinds: B a blank doubled, S a blank missing, E nothing, W
// another answer.
constexpr char kReplies[] = "RUBRWSTRURWRERRURWBRR";
// These are constexpr so that the static_assert can count the right replies while compiling. A
// change to kReplies that upsets the 21 turns or the 14 right ones then fails the build, not the
// score checks far below.
constexpr bool is_right(char kind) { return kind == 'R' || kind == 'U' || kind == 'T'; }
constexpr int rights(const char* r) { return *r ? is_right(*r) + rights(r + 1) : 0; }
static_assert(sizeof kReplies - 1 == 21 && rights(kReplies) == 14);

// B and S work on the first blank, so the answer must contain one: "Red answer 48" becomes
// "Redanswer 48" for S.
std::string reply_of(char kind, const std::string& answer) {
  std::string r = answer;
  switch (kind) {
    case 'U':
      for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return r;
    case 'T':
      return "  " + r + " ";
    case 'B':
      return r.insert(r.find(' '), " ");
    case 'S':
      return r.erase(r.find(' '), 1);
    case 'E':
      return "";
    case 'W':
      return "Nothing like it";
    default:
      return r;
  }
}

TEST_F(WholeGame, TwentyOneRollsScoredListedInPagesAndTheCallerHandedBack) {
  bbs("ANSI");
  write_file("WELCOME.ANS", "\033[2J\033[5;20HWELCOME TO THE TEST BOARD\r\n");
  write_file("BOARD.ANS", "\033[2J\033[1;30HTHE BOARD\r\n\033[3;1H" + std::string(80, '=') );
  write_file("TRIVBULL.ANS", "\033[2J\033[2;30HHALL OF FAME\r\n");
  std::string scores;
  // Thirteen earlier scores fill rows 9 to 21 of the first list page, which pushes the new record
  // on to a second page.
  for (int i = 0; i < 13; ++i) scores += player_bytes("Earlier caller " + std::to_string(i), 50.0f + i);
  write_file("PLAYER.DAT", scores);

  // The die goes round the six categories; category c draws record 8c.
  std::vector<int> sequence;
  // Each turn takes two draws, the die and then the record. For category 1 the record draw is
  // 5141, and 5141 * 51 / 32768 gives 8. These twelve values serve 21 turns, so the sequence has
  // to come round again.
  for (int c = 1; c <= 6; ++c) {
    sequence.push_back(draw_for(6, c - 1));
    sequence.push_back(draw_for(51, 8 * c));
  }
  fix_random_sequence(sequence);
  ScriptedCaller script(*caller);
  // The game asks for the cursor position to find out whether the terminal knows ANSI; the reply
  // is a position report. It must be the first step, as it comes before any prompt.
  script.on("\033[6n", "\033[12;40R");

  float right_so_far = 0, wrong_so_far = 0;
  // Compares the screen with the caller's own tally. Row strings count from 0 and screen_attr from
  // 1, so substr(21, 4) is columns 22 to 25, and column 24 is the units digit whose colour is
  // checked.
  auto expect_score_line = [&](int turn) {
    EXPECT_EQ(screen_row(1).substr(29, 9), "THE BOARD") << "turn " << turn;
    EXPECT_EQ(screen_row(3), std::string(80, '=')) << "turn " << turn;
    EXPECT_EQ(screen_row(9).substr(5, 4), "John") << "turn " << turn;
    EXPECT_EQ(screen_row(9).substr(21, 4), counter(right_so_far)) << "turn " << turn;
    EXPECT_EQ(screen_row(9).substr(28, 4), counter(wrong_so_far)) << "turn " << turn;
    EXPECT_EQ(screen_attr(9, 6), 0x0B);
    EXPECT_EQ(screen_attr(9, 24), 0x09);
    EXPECT_EQ(screen_attr(9, 31), 0x0C);
    EXPECT_EQ(trimmed_row(22), "(R)oll or (Q)uit?") << "turn " << turn;
  };

  // Keys other than R and Q ask again without a roll.
  script.on("uit? ", [&] {
    expect_score_line(0);
    return "x";
  });
  script.on("uit? ", "\r");
  script.on("uit? ", " ");
  for (int turn = 0; turn < 21; ++turn) {
    // `turn` is captured by value because the loop is over before the step runs. Turn 0 is left
    // out because its score line was checked ahead of the stray keys.
    script.on("uit? ", [&, turn] {
      if (turn > 0) expect_score_line(turn);
      return turn % 2 ? "R" : "r";
    });
    script.on("Answer: ", [&, turn] {
      std::string row20 = trimmed_row(20);
      EXPECT_EQ(row20.substr(0, 10), "Question: ") << "turn " << turn;
      int category = turn % 6 + 1;
      int record = 8 * category;
      std::string stem = kStems[category - 1];
      EXPECT_EQ(row20.substr(10), stem + " question " + std::to_string(record)) << "turn " << turn;
      for (int row = 10; row <= 13; ++row)
        for (int col = 40; col <= 47; ++col) {
          // The cast is needed where char is signed: 0xB2 would otherwise compare as a negative
          // number.
          EXPECT_EQ(static_cast<uint8_t>(screen_row(row)[col - 1]), 0xB2) << row << "," << col;
          EXPECT_EQ(screen_attr(row, col), kColours[category - 1]) << "turn " << turn;
        }
      std::string answer = stem + " answer " + std::to_string(record);
      // Record 8 has one digit and the records 16 to 48 have two. The comparison takes one column
      // more than the clue, to see that nothing follows it.
      std::string clue = std::string(stem.size(), '*') + " ****** " + (record < 10 ? "#" : "##") + " ";
      EXPECT_EQ(screen_row(17).substr(5, clue.size() + 1), clue + " ") << "turn " << turn;
      EXPECT_EQ(screen_row(16).substr(5, 5), "CLUE:");
      EXPECT_EQ(trimmed_row(22), "Answer:") << "turn " << turn;
      // The tally is brought up to date before the reply is typed, so the next "uit? " step can
      // hold it against the screen.
      char kind = kReplies[turn];
      if (is_right(kind))
        right_so_far += 1;
      else
        wrong_so_far += 1;
      return reply_of(kind, answer) + "\r";
    });
  }
  script.on("uit? ", [&] {
    expect_score_line(21);
    EXPECT_EQ(counter(right_so_far) + counter(wrong_so_far), " 14   7 ");
    return "q";
  });
  script.on("Y/N ", "y");
  script.on("Press any key to continue...", [&] {
    EXPECT_EQ(trimmed_row(2), std::string(29, ' ') + "HALL OF FAME");
    for (int i = 0; i < 13; ++i) {
      std::string name = "Earlier caller " + std::to_string(i);
      EXPECT_EQ(trimmed_row(9 + i), list_row(name, 50 + i));
    }
    return " ";
  });
  script.on("Press any key to continue...", [&] {
    // 14 right of 21 is 66.67 percent, listed as 67. The rows below must be blank, or names from
    // the first page would show through.
    EXPECT_EQ(trimmed_row(9), list_row("John Doe", 67));
    for (int row = 10; row <= 21; ++row) EXPECT_EQ(trimmed_row(row), "") << row;
    EXPECT_EQ(trimmed_row(22), "  Press any key to continue...");
    return "\r";
  });
  // The first look must be armed before the run, since run_quordoor() does not return until the
  // game ends.
  script.start();

  EXPECT_EQ(run_quordoor(), 0);
  EXPECT_EQ(script.steps_left(), 0u);

  // Both messages are padded to 81 characters, 35 + 46 here and 31 + 50 below.
  EXPECT_EQ(count(sent(), "Good guess, John, that is CORRECT!!" + std::string(46, ' ')), 14);
  EXPECT_EQ(count(sent(), "Sorry, John, that's INCORRECT!!" + std::string(50, ' ')), 7);
  size_t farewell = sent().find("We now return you to...");
  ASSERT_NE(farewell, std::string::npos);
  EXPECT_NE(sent().find("\033[0;1;32;40mQuorbit Test BBS!\n\r", farewell), std::string::npos);

  // The earlier records stay byte for byte, and the new one goes behind them with its name filled
  // up to 31 bytes with zeros.
  EXPECT_EQ(read_file("PLAYER.DAT"), scores + "John Doe" + std::string(23, '\0') + "\x56\x55\x85\x42");
  // The line must still be up when the game ends, so that the board gets its caller back.
  EXPECT_TRUE(caller->carrier());
  EXPECT_TRUE(caller->dtr());
  EXPECT_EQ(pc::testing::console_output().find("Unable"), std::string::npos);
}

TEST_F(WholeGame, RipLayoutPlacesAndTheShortRun) {
  bbs("RIP");
  // One turn only: the second category, Magenta, and its record 5.
  fix_random_sequence({draw_for(6, 1), draw_for(51, 5)});
  ScriptedCaller script(*caller);
  // A RIP terminal is asked for its version ahead of the cursor position, so this step has to
  // stand first.
  script.on("\033[!", "RIPSCRIP015400");
  script.on("\033[6n", "\033[12;40R");
  // No prompt: the key is awaited at the rest place of the score line.
  script.on("\033[39;7H", "r");
  // The stem in capitals also shows that letter case does not matter in this layout.
  script.on("\033[39;6H", "MAGENTA answer 5\r");
  script.on("\033[39;7H", "Q");
  script.start();

  EXPECT_EQ(run_quordoor(), 0);
  EXPECT_EQ(script.steps_left(), 0u);
  const std::string& s = sent();
  EXPECT_EQ(s.find("(R)"), std::string::npos);
  EXPECT_NE(s.find("\033[16;8H\033[0;1;36;40mJohn"), std::string::npos);
  EXPECT_NE(s.find("\033[16;21H\033[0;1;34;40m  0 \033[16;28H\033[0;1;31;40m  0 \033[39;7H"),
            std::string::npos);
  EXPECT_NE(s.find("!|1I823900100LMAGENTA\n\r"), std::string::npos);
  EXPECT_NE(s.find("\033[37;6H" + std::string(69, ' ') + "\033[39;6H" + std::string(69, ' ') +
                   "\033[40;6H" + std::string(70, ' ')),
            std::string::npos);
  EXPECT_NE(s.find("\033[37;6H\033[0;32;40mMagenta question 5"), std::string::npos);
  // The clue's place is blanked over 36 columns first and then written from the same position.
  EXPECT_NE(s.find("\033[28;8H" + std::string(36, ' ') + "\033[28;8H\033[0;36;40m******* ****** # "),
            std::string::npos);
  EXPECT_NE(s.find("\033[40;7H\033[0;1;33;40mGood guess, John, that is CORRECT!!\033"), std::string::npos);
  EXPECT_NE(s.find("\033[16;21H\033[0;1;34;40m  1 "), std::string::npos);
  // A single answer is too few for a score, so the run must also leave no PLAYER.DAT behind.
  EXPECT_NE(s.find("\033[39;15H\033[0;1;31;40mYou have not answered enough questions for a score!"),
            std::string::npos);
  EXPECT_NE(s.find("We now return you to..."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "PLAYER.DAT"));
}

TEST_F(WholeGame, CallerWithoutColourIsToldAndHandedBack) {
  bbs("ANSI", "NG");
  ScriptedCaller script(*caller);
  script.on("\033[6n", "\033[12;40R");  // the terminal could, the drop file says not
  script.start();
  EXPECT_EQ(run_quordoor(), 0);
  EXPECT_NE(sent().find("SORRY!, you must have ANSI color or RIP graphics to play Quorbit"), std::string::npos);
  // The refusal has to come before the game's title is sent.
  EXPECT_EQ(sent().find("Quorbit 3.0"), std::string::npos);
  EXPECT_TRUE(caller->carrier());
}

TEST_F(WholeGame, MissingCategoryEndsTheRunAtItsFirstRoll) {
  bbs("ANSI");
  std::filesystem::remove(dir / "BROWN.DAT");
  // The first pair plays record 0 of Blue. The second rolls Brown, the file just removed:
  // draw_for(6, 3) is 16384, and 16384 * 6 / 32768 is 3.
  fix_random_sequence({draw_for(6, 0), 0, draw_for(6, 3), 0});
  ScriptedCaller script(*caller);
  script.on("\033[6n", "\033[12;40R");
  script.on("uit? ", "r");
  script.on("Answer: ", "blue answer 0\r");
  script.on("uit? ", "r");
  script.start();
  EXPECT_EQ(run_quordoor(), 0);
  EXPECT_EQ(script.steps_left(), 0u);
  EXPECT_NE(pc::testing::console_output().find("*** Read error - ensure the file exists ***\n"),
            std::string::npos);
  size_t farewell = sent().find("We now return you to...");
  ASSERT_NE(farewell, std::string::npos);
  // The search starts at the last roll prompt, because the Blue turn before it did show a
  // question.
  EXPECT_EQ(sent().find("Question: ", sent().rfind("uit? ")), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "PLAYER.DAT"));
}

}  // namespace

namespace {

// The record of a category file in the shipped door directory whose
// question is `question`, or -1.
int record_of(const std::filesystem::path& file, const std::string& question, questions_struct& found) {
  // A file that cannot be opened and a question that is not in it both give -1, and `found` is
  // then left as it was. If a question occurs twice, the first record counts.
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return -1;
  int index = -1;
  questions_struct r;
  for (int i = 0; index < 0 && read_question(f, r); ++i)
    if (field_text(r.quest) == question) {
      index = i;
      found = r;
    }
  std::fclose(f);
  return index;
}

// The text the program sent right after `label` and its colour, up to the
// next escape sequence.
std::string text_after(const std::string& sent, const std::string& label, size_t from) {
  size_t at = sent.find(label, from);
  if (at == std::string::npos) return "";
  // The colour sequence behind the label ends in 'm', so the text starts one character after it.
  at = sent.find('m', at + label.size()) + 1;
  return sent.substr(at, sent.find('\033', at) - at);
}

TEST_F(WholeGame, ShippedDoorDirectoryPlaysEveryCategory) {
  const std::filesystem::path door = std::filesystem::path(QB_BINARY_DIR) / "door";
  for (const char* name : {"WELCOME.ANS", "BOARD.ANS", "TRIVBULL.ANS"})
    std::filesystem::copy_file(door / name, dir / name);
  // SetUp has already written made-up category files under these names, hence the overwriting.
  for (const char* name : category_files)
    std::filesystem::copy_file(door / name, dir / name, std::filesystem::copy_options::overwrite_existing);
  bbs("ANSI");

  std::vector<int> sequence;
  for (int c = 1; c <= 6; ++c) {
    sequence.push_back(draw_for(6, c - 1));
    // Draws near the top of the range reach the last records a turn can use: 32167 * 51 / 32768 is
    // 50 for category 1, and category 6 gets 45.
    sequence.push_back(32767 - 600 * c);
  }
  fix_random_sequence(sequence);
  ScriptedCaller script(*caller);
  script.on("\033[6n", "\033[12;40R");
  for (int c = 1; c <= 6; ++c) {
    script.on("uit? ", "r");
    script.on("Answer: ", [this, c, door] {
      // Looks behind the latest roll prompt, so that an earlier turn's question is not taken for
      // this one.
      std::string question = text_after(sent(), "Question: ", sent().rfind("uit? "));
      questions_struct record{};
      int index = record_of(door / category_files[c - 1], question, record);
      EXPECT_GE(index, 0) << "category " << c << ": \"" << question << "\"";
      EXPECT_LE(index, 50) << question;
      std::string answer(field_text(record.answer));
      EXPECT_FALSE(answer.empty()) << question;
      // A wrong reply every other turn.
      return (c % 2 ? answer : answer + "?") + "\r";
    });
  }
  script.on("uit? ", [] {
    // Categories 1, 3 and 5 were answered right and 2, 4 and 6 wrong. The text is both counters
    // with the three columns between them.
    EXPECT_EQ(trimmed_row(9).find("  3      3 "), 21u);
    return "q";
  });
  script.start();

  EXPECT_EQ(run_quordoor(), 0);
  EXPECT_EQ(script.steps_left(), 0u);
  EXPECT_EQ(count(sent(), "that is CORRECT!!"), 3);
  EXPECT_EQ(count(sent(), "that's INCORRECT!!"), 3);
  EXPECT_EQ(count(sent(), "You have not answered enough questions for a score!"), 1);
  // The screens fit: the file display never had to ask for more.
  EXPECT_EQ(sent().find("for more?"), std::string::npos);
  // With the shipped files in place the game must have nothing to report on the console.
  EXPECT_EQ(pc::testing::console_output(), "");
}

}  // namespace
