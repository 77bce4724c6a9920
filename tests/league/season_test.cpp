// Closing seasons while doors append: 20 processes append records through
// the door's own append (pc::append_record, a fresh open of PLAYER.DAT for
// each record) while seasons close one after another. Every record must
// be in exactly one season, whole, and each season's hall of fame must be
// the best of what its archive finally holds, late records included.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "common/questions.h"
#include "league/commands.h"
#include "league/season.h"
#include "league/standings.h"
#include "pc/pc.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDoors = 20;
constexpr int kRecordsEach = 500;

std::string record_name(int door, int run) { return "Door " + std::to_string(door) + " run " + std::to_string(run); }

// Later runs score better, so a record that came late to its archive is
// often the season's best: a hall of fame read too early misses it.
float record_score(int run) { return 100.0f * static_cast<float>(run + 1) / kRecordsEach; }

[[noreturn]] void append_as_door(const fs::path& scores, int door) {
  std::mt19937 random(static_cast<unsigned>(door));
  for (int run = 0; run < kRecordsEach; ++run) {
    player_struct r{};
    store_field(r.player, record_name(door, run));
    r.score = record_score(run);
    uint8_t bytes[kPlayerRecordSize];
    encode_player(r, bytes);
    pc::RecordAppend done = pc::append_record(scores.c_str(), bytes, sizeof bytes, 0xFF);
    if (!done.opened || done.error || done.torn_bytes) {
      std::fprintf(stderr, "door %d: append %d: opened %d, error %s, torn %ld\n", door, run, done.opened,
                   std::strerror(done.error), done.torn_bytes);
      _exit(1);
    }
    ::usleep(random() % 400);
  }
  _exit(0);
}

std::vector<player_struct> records_of(const fs::path& path) {
  std::vector<player_struct> records;
  std::string error;
  EXPECT_TRUE(read_score_file(
      path, [&records](const player_struct& r, uint64_t) { records.push_back(r); }, error))
      << error;
  EXPECT_EQ(fs::file_size(path) % kPlayerRecordSize, 0u) << path;
  return records;
}

TEST(SeasonClose, NoRecordIsLostOrCountedTwiceWhileDoorsAppend) {
  fs::path door = fs::temp_directory_path() / ("season_test." + std::to_string(::getpid()));
  fs::remove_all(door);
  fs::create_directories(door);
  fs::path scores = door / kScoreFile;
  std::vector<pid_t> doors;
  for (int d = 0; d < kDoors; ++d) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) append_as_door(scores, d);
    doors.push_back(pid);
  }
  std::vector<std::string> seasons;
  size_t running = doors.size();
  for (bool finished = false; !finished;) {
    bool all_ended = running == 0;  // then this close comes after every record
    std::string name = "S" + std::to_string(seasons.size() + 1);
    RunLog log;
    std::string error;
    ASSERT_TRUE(run_season_close(door, name, std::chrono::milliseconds(10000), log, error)) << error;
    seasons.push_back(name);
    finished = all_ended;
    for (pid_t& pid : doors) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a door's append failed";
        pid = 0;
        --running;
      }
    }
    ::usleep(2000);
  }

  std::map<std::string, int> seen;
  std::vector<Champion> hall;
  std::string error;
  ASSERT_TRUE(load_hall_of_fame(door, hall, error)) << error;
  size_t seasons_with_scores = 0;
  for (const std::string& name : seasons) {
    std::vector<player_struct> records = records_of(door / kSeasonsFolder / (name + ".DAT"));
    if (!records.empty()) ++seasons_with_scores;
    for (const player_struct& r : records) ++seen[std::string(field_text(r.player))];
    // The hall of fame holds the season's three best, as the archive ends.
    std::sort(records.begin(), records.end(), [](const player_struct& a, const player_struct& b) {
      return a.score > b.score;
    });
    std::vector<float> best, named;
    for (size_t i = 0; i < records.size() && i < kHallOfFamePlaces; ++i) best.push_back(records[i].score);
    for (const Champion& c : hall)
      if (c.season == name && c.place > 0) named.push_back(c.score);
    EXPECT_EQ(named, best) << "season " << name;
  }
  EXPECT_TRUE(records_of(scores).empty()) << "the last close left scores in PLAYER.DAT";
  int missing = 0, twice = 0;
  for (int d = 0; d < kDoors; ++d)
    for (int run = 0; run < kRecordsEach; ++run) {
      int n = seen[record_name(d, run)];
      missing += n == 0;
      twice += n > 1;
    }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kDoors * kRecordsEach));
  // The closes fell among the appends, which is what is tested here.
  EXPECT_GE(seasons_with_scores, 3u);
  fs::remove_all(door);
}

TEST(SeasonClose, NamesAndTheHallOfFameFile) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {{"2027-01", true}, {"Spring_2027", true}, {"a", true}, {"1234567890123456", true},
                        {"", false},       {"-1", false},         {"_x", false}, {"12345678901234567", false},
                        {"../x", false},   {"a b", false},        {"a.b", false}, {"\xc3\xa9t\xc3\xa9", false}};
  for (const Case& c : cases) EXPECT_EQ(valid_season_name(c.name), c.valid) << c.name;

  // The day before, in local time: the night of the last day and the
  // first day of the next month both name the month that ends.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(default_season_name(1801440000), "2027-01");  // 2027-02-01 00:00 UTC
  EXPECT_EQ(default_season_name(1801440000 - 60), "2027-01");  // 2027-01-31 23:59
  EXPECT_EQ(default_season_name(1801440000 + 86400), "2027-02");

  fs::path door = fs::temp_directory_path() / ("season_names." + std::to_string(::getpid()));
  fs::remove_all(door);
  fs::create_directories(door);
  RunLog log;
  std::string error;
  ASSERT_TRUE(run_season_close(door, "Empty", std::chrono::milliseconds(1000), log, error)) << error;
  EXPECT_FALSE(run_season_close(door, "Empty", std::chrono::milliseconds(1000), log, error));
  EXPECT_EQ(error, "season Empty is closed already (HALLFAME.TXT names it)");
  for (const char* damaged : {"2027-01\t1\t99\n", "2027-01\t4\t99\tAnn\n", "2027-01\t1\t101\tAnn\n",
                              "../x\t1\t99\tAnn\n", "2027-01\t1x\t99\tAnn\n"}) {
    std::ofstream(door / kHallOfFameFile, std::ios::trunc) << "Empty\t0\t0\t\n" << damaged;
    std::vector<Champion> hall;
    EXPECT_FALSE(load_hall_of_fame(door, hall, error)) << damaged;
    EXPECT_NE(error.find("HALLFAME.TXT line 2 is damaged"), std::string::npos) << error;
  }
  fs::remove_all(door);
}

}  // namespace
