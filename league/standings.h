// The standings every view shows (TRIVBULL.ANS, the picture, the web
// page), read from a door directory: PLAYER.DAT and, in a league,
// LEAGUE.DAT, each as a stream.
#ifndef QUORBIT_LEAGUE_STANDINGS_H
#define QUORBIT_LEAGUE_STANDINGS_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "league/bulletin.h"
#include "league/config.h"

constexpr char kScoreFile[] = "PLAYER.DAT";

// Each whole record of a score file, oldest first, to `visit` with its
// place; a torn last one is left out, as the door leaves it out of its
// list. A missing file has none.
bool read_score_file(const std::filesystem::path& path,
                     const std::function<void(const player_struct&, uint64_t order)>& visit, std::string& error);

// This board's `listed` best and, with a `config`, the league's
// standings. Memory grows with the players, not with the records.
bool read_standings(const std::filesystem::path& door, const LeagueConfig* config, size_t listed, Standings& out,
                    std::string& error);

#endif  // QUORBIT_LEAGUE_STANDINGS_H
