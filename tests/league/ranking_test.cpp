// The streaming ranking against the plain one it replaces (every record
// kept, a map by folded name): the same players at the same places,
// through the table's growth and with names that differ only in case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "common/questions.h"
#include "league/ranking.h"

namespace {

// Zero bytes follow a short name, and the copy stops at the field's size: a name that fills the
// field gets no terminator, a longer one is cut.
player_struct record(const std::string& name, float score) {
  player_struct r{};
  std::memcpy(r.player, name.data(), std::min(name.size(), sizeof r.player));
  r.score = score;
  return r;
}

std::vector<Ranked> plainly(const std::vector<player_struct>& records) {
  std::map<std::string, Ranked> best;
  for (size_t i = 0; i < records.size(); ++i) {
    const player_struct& r = records[i];
    if (!sound_player(r)) continue;
    std::string key(field_text(r.player));
    // toupper is undefined for negative values, so a char with its high bit set has to pass
    // through unsigned char first. Ann and ANN both become ANN.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Ranked candidate{shown_player_name(r), r.score, i};
    auto [it, fresh] = best.emplace(key, candidate);
    // emplace leaves an entry that is already there alone, so a later record takes its place here
    // unless the kept one ranks before it.
    if (!fresh && !ranks_before(it->second, candidate)) it->second = candidate;
  }
  std::vector<Ranked> out;
  for (auto& [key, p] : best) out.push_back(p);
  std::sort(out.begin(), out.end(), ranks_before);
  return out;
}

void expect_same(const std::vector<player_struct>& records, size_t count) {
  Ranking ranking;
  for (size_t i = 0; i < records.size(); ++i) ranking.add(records[i], i);
  std::vector<Ranked> expected = plainly(records);
  EXPECT_EQ(ranking.players(), expected.size());
  // Runs are counted here, players above: Ann and ANN are two scores but one player.
  EXPECT_EQ(ranking.scores(), static_cast<uint64_t>(std::count_if(records.begin(), records.end(), sound_player)));
  // Cut only after the totals are compared, so players() is held to the full number even when
  // fewer places are asked for.
  if (expected.size() > count) expected.resize(count);
  std::vector<Ranked> got = ranking.best(count);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, expected[i].name) << "place " << i + 1;
    EXPECT_EQ(got[i].score, expected[i].score) << "place " << i + 1;
    // Tells two runs of equal score and spelling apart, which name and score cannot.
    EXPECT_EQ(got[i].order, expected[i].order) << "place " << i + 1;
  }
}

TEST(Ranking, TheSamePlayersAtTheSamePlacesAsEveryRecordKept) {
  struct Case {
    const char* what;
    size_t names;    // distinct names drawn from
    size_t records;
    size_t count;    // how many best asked for
  };
  const Case cases[] = {
      {"a few players, many runs each", 7, 5000, 12},
      {"more players than the first table holds", 20000, 30000, 12},
      {"every record its own player", 50000, 50000, 100},
      {"all of them asked for", 300, 3000, 1000},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<player_struct> records;
    for (size_t i = 0; i < c.records; ++i) {
      // With as many names as records, each record takes its own number; otherwise numbers are
      // drawn and some may not come up.
      size_t n = c.names == c.records ? i : random() % c.names;
      std::string name = "Player " + std::to_string(n);
      if (random() % 3 == 0) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      // Few distinct scores, so that ties and the most recent of them count.
      records.push_back(record(name, static_cast<float>(random() % 21) * 5.0f));
    }
    expect_same(records, c.count);
  }
}

TEST(Ranking, DamagedRecordsAreLeftOutAndHostileNamesShownBlank) {
  player_struct unterminated = record(std::string(31, 'Z'), 60.0f);
  std::vector<player_struct> records = {
      record("Ann", 50.0f),      record("", 99.0f),        record("Bob", -1.0f),       record("Bob", 100.5f),
      record("Cy\x1b[2J", 70.0f), record("ANN", 50.0f),     record("Dee", 0.0f),        unterminated,
      record("Ed", std::nanf("")), record("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 60.0f)};
  // The reference itself relies on sound_player, shown_player_name and ranks_before, so agreeing
  // with it does not prove those right; the literal names and count below do not depend on it.
  expect_same(records, 10);
  Ranking ranking;
  for (size_t i = 0; i < records.size(); ++i) ranking.add(records[i], i);
  std::vector<Ranked> best = ranking.best(10);
  // The blank name, -1, 100.5 and NaN drop four of the ten records; the six left fold to four
  // players, at 70, 60, 50 and 0.
  ASSERT_EQ(best.size(), 4u);
  EXPECT_EQ(best[0].name, "Cy [2J");
  EXPECT_EQ(best[1].name, std::string(31, 'z'));  // the later of two equal runs, as it was spelt
  EXPECT_EQ(best[2].name, "ANN");
  EXPECT_EQ(best[3].name, "Dee");
}

}  // namespace
