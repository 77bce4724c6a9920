// TRIVBULL.ANS: the ranked scores, as a code page 437 ANSI screen that the
// door shows under its own list of scores at the end of a game and that a
// BBS can show as a bulletin. It fits rows 1 to 23 of 80 columns and
// leaves blank the places the door writes its list over (rows 9 to 21,
// columns 7 to 44, and the prompt on row 22): the league's lists stand in
// rows 3 to 8, this board's best in columns 46 to 79 of rows 9 to 21.
#ifndef QUORBIT_LEAGUE_BULLETIN_H
#define QUORBIT_LEAGUE_BULLETIN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/address.h"
#include "league/ranking.h"

constexpr char kBulletinFile[] = "TRIVBULL.ANS";
constexpr int kDefaultTop = 10;
constexpr int kMaxTop = 12;        // the rows beside the door's list
constexpr int kLeagueListRows = 5;  // boards and players in rows 4 to 8
constexpr size_t kPointsPlayers = 5;  // a board's points: the best scores of its five best
constexpr size_t kHallOfFamePlaces = 3;  // of each closed season

// A board as the league ranks it: its players and its best ones.
struct BoardRanking {
  FtnAddress address;
  std::string name;
  size_t players = 0;
  std::vector<Ranked> best;  // its kPointsPlayers best (or all it has), best first
};

struct Standing {
  FtnAddress address;
  std::string name;
  size_t players = 0;
  float points = 0;  // the sum of the best scores of its five best players
};

struct LeagueBest {
  Ranked player;
  std::string board;
};

struct LeagueView {
  std::string tag;
  std::string season;  // the running season's name; empty for the league's first
  std::string board;  // this board's name and address
  FtnAddress address;
  std::vector<Standing> standings;  // best first
  std::vector<LeagueBest> best;     // best first, of each board its kPointsPlayers best
};

// Standings (points, then more players, then address) and the best
// players of the whole league (score, then the board's standing, then
// the most recent).
LeagueView league_view(const std::vector<BoardRanking>& boards);

// A place of a closed season in the hall of fame.
struct Champion {
  std::string season;
  int place = 0;  // 1 to kHallOfFamePlaces; 0 for a season closed without scores, with no name
  float score = 0;
  std::string name;
};

// The places of the hall of fame to show: the latest season first, each
// season's places in order.
std::vector<Champion> latest_first(const std::vector<Champion>& hall);

// What every view of the standings shows.
struct Standings {
  std::vector<Ranked> best;  // this board's best players, best first
  size_t players = 0;        // on this board
  uint64_t scores = 0;
  std::optional<LeagueView> league;  // for a board in a league
  std::vector<Champion> hall;        // the hall of fame, oldest season first
};

// The screen's bytes, with the `top` best of this board and on row 23 the
// winner of each closed season, the latest first, as many as fit.
std::string render_bulletin(const Standings& standings, int top);

#endif  // QUORBIT_LEAGUE_BULLETIN_H
