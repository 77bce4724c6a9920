// The game's look at its files when it starts: a message for the sysop for
// each category file that would fail a turn and for a score file that
// cannot take the run's record, each also a dated line in the host's log.
// Nothing is changed and the game goes on.
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace {

using game_test::GameTest;
using game_test::numbered;
using pc::testing::console_output;
using pc::testing::log_output;

constexpr char kLogStamp[] = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 7: )";

// The log holds these messages, one line each, after date, time and node.
bool logged(const std::string& log, const std::vector<std::string>& messages) {
  std::string pattern;
  for (const std::string& m : messages)
    pattern += std::string(kLogStamp) + std::regex_replace(m, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n";
  return std::regex_match(log, std::regex(pattern));
}

class StartUpChecks : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    local_session();
    OxNode = 7;
    for (int category = 1; category <= kCategoryCount; ++category)
      write_category(category, numbered("Sound", 51));
  }

  std::string checked() {
    check_category_files();
    check_score_file();
    return console_output();
  }
};

TEST_F(StartUpChecks, SoundFilesGiveNoMessage) {
  EXPECT_EQ(checked(), "");
  EXPECT_EQ(log_output(), "");
  // The look at a score file still to come does not make one.
  EXPECT_FALSE(std::filesystem::exists(dir / "PLAYER.DAT"));
  write_file("PLAYER.DAT", game_test::player_bytes("Earlier", 50));
  EXPECT_EQ(checked(), "");
  EXPECT_EQ(read_file("PLAYER.DAT"), game_test::player_bytes("Earlier", 50));
}

TEST_F(StartUpChecks, EachFaultOfACategoryFileIsNamed) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    std::string message;
  };
  const std::string sound = game_test::category_bytes(numbered("Sound", 51));
  const Case cases[] = {
      {"missing", [](const auto& p) { std::filesystem::remove(p); }, "Category file BROWN.DAT is missing"},
      {"a directory",
       [](const auto& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       "Category file BROWN.DAT cannot be read: Is a directory"},
      {"cut inside a record",
       [&](const auto& p) { std::ofstream(p, std::ios::binary) << sound.substr(0, sound.size() - 1); },
       "Category file BROWN.DAT is not a whole number of 167-byte questions (8516 bytes)"},
      {"short", [](const auto& p) { std::ofstream(p, std::ios::binary) << game_test::category_bytes(numbered("S", 50)); },
       "Category file BROWN.DAT holds 50 questions; a turn may need 51"},
      {"one question", [](const auto& p) { std::ofstream(p, std::ios::binary) << game_test::category_bytes(numbered("S", 1)); },
       "Category file BROWN.DAT holds 1 question; a turn may need 51"},
      {"one byte", [](const auto& p) { std::ofstream(p, std::ios::binary) << "x"; },
       "Category file BROWN.DAT is not a whole number of 167-byte questions (1 byte)"},
      {"empty", [](const auto& p) { std::ofstream(p, std::ios::binary); },
       "Category file BROWN.DAT holds 0 questions; a turn may need 51"},
  };
  for (const Case& c : cases) {
    fresh_machine();
    local_session();
    OxNode = 7;
    std::filesystem::path brown = dir / "BROWN.DAT";
    std::filesystem::remove_all(brown);
    write_category(4, numbered("Sound", 51));
    c.make(brown);
    EXPECT_EQ(checked(), c.message + "\n") << c.what;
    EXPECT_TRUE(logged(log_output(), {c.message})) << c.what << ": " << log_output();
    // Shown on the local screen too.
    EXPECT_NE(pc::testing::screen_row(1).find(c.message.substr(0, 40)), std::string::npos) << c.what;
  }
}

TEST_F(StartUpChecks, EveryFaultyFileGetsItsOwnLine) {
  std::filesystem::remove(dir / "BLUE.DAT");
  std::filesystem::remove(dir / "LRED.DAT");
  std::filesystem::create_directory(dir / "PLAYER.DAT");
  EXPECT_EQ(checked(),
            "Category file BLUE.DAT is missing\n"
            "Category file LRED.DAT is missing\n"
            "PLAYER.DAT cannot be appended to: Is a directory\n");
  EXPECT_TRUE(logged(log_output(), {"Category file BLUE.DAT is missing", "Category file LRED.DAT is missing",
                                     "PLAYER.DAT cannot be appended to: Is a directory"}))
      << log_output();
}

TEST_F(StartUpChecks, AScoreFileInTheWayIsReportedWithoutWaitingForIt) {
  // A FIFO without a reader would hold an open for writing for ever.
  ASSERT_EQ(::mkfifo((dir / "PLAYER.DAT").c_str(), 0644), 0);
  EXPECT_EQ(checked().rfind("PLAYER.DAT cannot be appended to: ", 0), 0u) << console_output();
}

}  // namespace
