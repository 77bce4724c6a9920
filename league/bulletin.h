// TRIVBULL.ANS: the ranked scores, as a code page 437 ANSI screen that the
// door shows under its own list of scores at the end of a game and that a
// BBS can show as a bulletin. It fits rows 1 to 23 of 80 columns and
// leaves blank the places the door writes its list over (rows 9 to 21,
// columns 7 to 44, and the prompt on row 22): the league's lists stand in
// rows 3 to 8, this board's best in columns 46 to 79 of rows 9 to 21.
#ifndef QUORBIT_LEAGUE_BULLETIN_H
#define QUORBIT_LEAGUE_BULLETIN_H

#include <cstddef>
#include <string>
#include <vector>

#include "common/players.h"
#include "league/address.h"

constexpr char kBulletinFile[] = "TRIVBULL.ANS";
constexpr int kDefaultTop = 10;
constexpr int kMaxTop = 12;        // the rows beside the door's list
constexpr int kLeagueListRows = 5;  // boards and players in rows 4 to 8

// One player at the best score they have: each name (letter case aside)
// once, with the score of their best run, the most recent of equal ones.
struct Ranked {
  std::string name;  // as the list shows it
  float score = 0;
  size_t order = 0;  // the place of that run, later is more recent
};

// A score file's records in file order -> each player once, best first;
// equal scores: the most recent first. Records without a name or with a
// score outside 0 to 100 (a damaged file) are left out.
std::vector<Ranked> rank_players(const std::vector<player_struct>& records);

struct BoardScores {
  FtnAddress address;
  std::string name;
  std::vector<player_struct> records;  // in the order they were played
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
  std::string board;  // this board's name and address
  FtnAddress address;
  std::vector<Standing> standings;  // best first
  std::vector<LeagueBest> best;     // best first
};

// Standings (points, then more players, then address) and the best
// players of the whole league (score, then the board's standing, then
// the most recent).
LeagueView league_view(const std::vector<BoardScores>& boards);

// The screen's bytes. `league` is null for a board in no league.
std::string render_bulletin(const std::vector<Ranked>& local, int top, const LeagueView* league,
                            size_t local_scores);

#endif  // QUORBIT_LEAGUE_BULLETIN_H
